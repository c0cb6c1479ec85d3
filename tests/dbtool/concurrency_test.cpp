// The tool replaces comments.dat, rating.dat and music.dat while a door on
// the same folder keeps appending through its own operations: nothing the
// door writes meanwhile may be lost or doubled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

#include "core/text.h"
#include "tests/dbtool/tool_run.h"
#include "tests/support/child_process.h"

namespace vinylorn::testing {
namespace {

// A child process plays the door and appends comments, votes and listings while the test process
// runs the tool's removals over and over in the same folder. Once the child has ended, the three
// files are read back and their records counted by name. Each pass of the child writes names of
// its own, so a name counted 0 times was lost and one counted twice was doubled. The files may
// only be counted after the child has been waited for.
constexpr int victims = 30;
constexpr int writes = 200;

std::string writerName(int j) { return "WRITER " + std::to_string(j); }

// A door node: a comment, a vote and a new listing per pass, all on records
// the tool does not touch.
int runDoorWriter(const std::filesystem::path& folder) {
  MusicFile music(folder);
  // Read once, before the loop: the tool deletes only record 2, so the keeper stays record 1
  // through all passes.
  const ShownRecord keeper{music.identity(), 1, music.readRecord(1)};
  for (int j = 0; j < writes; ++j) {
    // The return values differ so that a failed run tells a refused comment (1) from a refused
    // vote (2).
    if (storeComment(folder, keeper, comment(writerName(j), 1)) != CommentOutcome::Stored) return 1;
    if (storeVote(folder, keeper, writerName(j), 3).outcome != VoteOutcome::Stored) return 2;
    music.appendRecord(album("Appended " + std::to_string(j), "Door"));
  }
  return 0;
}

// Steps through the bytes one whole record at a time, leaving out a partial record at the end. The
// decoder and the member pointer choose the file's record type and the field to count by; the
// field is trimmed because names are stored padded with blanks.
template <typename Record>
std::map<std::string, int> countsByName(const std::string& bytes, std::size_t size, Record (*decode)(std::string_view),
                                        std::string Record::*name) {
  std::map<std::string, int> counts;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size)
    ++counts[trimRight(decode(bytes.substr(at, size)).*name)];
  return counts;
}

TEST(ConcurrencyTest, CommentsRemoveAndDeleteLoseNothingADoorWritesMeanwhile) {
  TempDir folder;
  std::vector<MusicRecord> records = {album("Keeper", "Stays")};
  std::vector<CommentRecord> victimComments;
  for (int i = 0; i < victims; ++i) {
    records.push_back(album("Victim " + std::to_string(i), "Goes"));
    victimComments.push_back(comment("VICTIM " + std::to_string(i), 1));
  }
  folder.write(music::fileName, musicBytes(records));
  // These comments are on record 1, not on the victims' own records, so deleting record 2 takes
  // none of them away and each is left for "comments remove".
  folder.write(comments::fileName, commentBytes(victimComments));

  ChildProcess writer([&folder] { return runDoorWriter(folder.path()); });
  ASSERT_GE(writer.pid(), 0);

  // The victims were stored first, so comment 1 and record 2 are always a victim's.
  int removedComments = 0, deletedRecords = 0;
  // The numbers given do not advance: once VICTIM 0 is gone, VICTIM 1 has become comment 1, and
  // the next victim's listing record 2.
  for (int i = 0; i < victims; ++i) {
    const ToolResult removed = runDb(folder.path(), {"comments", "remove", "1"});
    EXPECT_EQ(removed.status, 0) << removed.err;
    // The comparison adds 1 only if the output names a victim, so removing one of the door's
    // comments by mistake would leave the sum below 30.
    removedComments += removed.out.find("by VICTIM") != std::string::npos;
    const ToolResult deleted = runDb(folder.path(), {"delete", "2"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    deletedRecords += deleted.out.find("/ Goes") != std::string::npos;
  }
  ASSERT_EQ(writer.wait(), 0);
  EXPECT_EQ(removedComments, victims);
  EXPECT_EQ(deletedRecords, victims);

  const auto commentCounts = countsByName(folder.read(comments::fileName), comments::recordSize, decodeCommentRecord,
                                          &CommentRecord::authorName);
  const auto voteCounts =
      countsByName(folder.read(rating::fileName), rating::recordSize, decodeRatingRecord, &RatingRecord::voterName);
  const auto titleCounts =
      countsByName(folder.read(music::fileName), music::recordSize, decodeMusicRecord, &MusicRecord::title);
  EXPECT_EQ(commentCounts.size(), static_cast<std::size_t>(writes));
  EXPECT_EQ(voteCounts.size(), static_cast<std::size_t>(writes));
  // The 200 appended titles and Keeper make 201; a victim that survived would raise the number.
  EXPECT_EQ(titleCounts.size(), static_cast<std::size_t>(writes + 1));
  for (int j = 0; j < writes; ++j) {
    // at() throws for a name that is absent, so a lost record is turned into 0 and reported under
    // its name.
    EXPECT_EQ(commentCounts.count(writerName(j)) ? commentCounts.at(writerName(j)) : 0, 1) << writerName(j);
    EXPECT_EQ(voteCounts.count(writerName(j)) ? voteCounts.at(writerName(j)) : 0, 1) << writerName(j);
    const std::string title = "Appended " + std::to_string(j);
    EXPECT_EQ(titleCounts.count(title) ? titleCounts.at(title) : 0, 1) << title;
  }
  EXPECT_EQ(titleCounts.count("Keeper"), 1u);
}

}  // namespace
}  // namespace vinylorn::testing
