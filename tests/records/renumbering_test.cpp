/*
 * Checks how the votes and comments files are renumbered once a record number is removed: entries
 * for that number go, and higher ones move down by one. The tests write encoded records to a
 * temporary folder, renumber, then compare the counts returned, the bytes left and the file's
 * inode and mode.
 */
#include "records/renumbering.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "records/comments.h"
#include "records/ratings.h"
#include "testkit/temp_dir.h"

namespace vinylorn::testing {
namespace {

std::string votes(const std::vector<double>& numbers) {
  std::string bytes;
  for (double number : numbers) bytes += encodeRatingRecord({"VOTER", number});
  return bytes;
}

struct stat statOf(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st;
}

TEST(Renumbering, OnlyWholeRecordNumbersFromOneOnMove) {
  TempDir dir;
  // Removing 2 drops the first vote and turns 3 into 2 and 4 into 3. Fractions, zero, negatives,
  // 1e12 and NaN stay as they are.
  dir.write(rating::fileName, votes({2, 3, 4, 2.5, 3.5, 0, -4, 1e12, std::nan("")}));
  const Renumbered counts = renumberVotes(dir.path(), 2);
  EXPECT_EQ(counts.removed, 1);
  EXPECT_EQ(counts.moved, 2);
  // Compared as encoded bytes, since a NaN never equals itself as a number.
  EXPECT_EQ(dir.read(rating::fileName), votes({2, 3, 2.5, 3.5, 0, -4, 1e12, std::nan("")}));
}

TEST(Renumbering, TheNewFileKeepsThePermissionBitsAndAFileWithNothingToChangeStays) {
  TempDir dir;
  dir.write(comments::fileName, encodeCommentRecord({"ANN", 1, {}}) + encodeCommentRecord({"BOB", 3, {}}));
  ASSERT_EQ(::chmod((dir / comments::fileName).c_str(), 0640), 0);

  const ino_t before = statOf(dir / comments::fileName).st_ino;
  // Both numbers, 1 and 3, lie below 4, so nothing moves and the same inode shows the file was not
  // replaced.
  EXPECT_EQ(renumberComments(dir.path(), 4).moved, 0);
  EXPECT_EQ(statOf(dir / comments::fileName).st_ino, before);

  EXPECT_EQ(renumberComments(dir.path(), 2).moved, 1);
  const struct stat after = statOf(dir / comments::fileName);
  EXPECT_NE(after.st_ino, before);
  // The mask strips the file type from st_mode, leaving the permission bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_FALSE(dir.exists("comments.$$$"));
  EXPECT_FALSE(dir.exists(rating::fileName));
  // With no votes file there is nothing to remove, and the call must not create one.
  EXPECT_EQ(renumberVotes(dir.path(), 1).removed, 0);
  EXPECT_FALSE(dir.exists(rating::fileName));
}

}  // namespace
}  // namespace vinylorn::testing
