/*
 * Runs the sysop's record deletion on data files in a temporary folder and compares the bytes left
 * behind with freshly encoded records. The reply and the screen output are in-memory streams, so
 * each run gives back its status and its text. Records are built from their number alone, which
 * lets a list of numbers describe a whole music.dat before and after. The tests with a file-size
 * limit or a kill run the deletion in a child process, so the test process itself is not hit.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "records/comments.h"
#include "records/ratings.h"
#include "testkit/temp_dir.h"
#include "tests/support/child_process.h"

namespace vinylorn::testing {
namespace {

// The filled fields depend on i, so a record that moved with altered or foreign content no longer
// matches: number 3 has year 1963, 3 ratings and total 9. The largest number used, 3000, gives
// year 4960, which still fits 16 bits.
MusicRecord numbered(int i) {
  MusicRecord record;
  record.title = "Album " + std::to_string(i);
  record.artist = "Artist " + std::to_string(i);
  record.releaseYear = static_cast<std::int16_t>(1960 + i);
  record.songs[0] = "SONG " + std::to_string(i);
  record.ratingCount = i;
  record.ratingTotal = 3 * i;
  return record;
}

std::string records(const std::vector<int>& numbers) {
  std::string bytes;
  for (int i : numbers) bytes += encodeMusicRecord(numbered(i));
  return bytes;
}

struct DeletionRun {
  int status;
  std::string shown;
};

// DELETE with the sysop's reply (nullptr: end of input at once).
DeletionRun deleteWith(const TempDir& dir, const char* reply) {
  std::string input = reply ? std::string(reply) + "\n" : std::string();
  // The extra byte is the string's terminating zero, so the buffer has a size above 0 even without
  // a reply.
  std::FILE* in = fmemopen(input.data(), input.size() + 1, "r");
  // Uses up that zero byte, so the deletion finds nothing left to read.
  if (!reply) std::fgetc(in);
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  const int status = deleteRecordMode(dir.path(), in, out);
  // The memory stream's buffer and size are settled by closing it, so this must come before they
  // are read below.
  std::fclose(out);
  std::fclose(in);
  DeletionRun run{status, std::string(buffer, size)};
  // open_memstream allocates the buffer with malloc and leaves it to the caller to free.
  std::free(buffer);
  return run;
}

// The second blank belongs to the printed number; it is there before 32770 too.
const std::string countLine = "There are Currently  5 Music Records.\n\n\n";
const std::string promptLine = "Enter Record Number to Delete [Enter  Q  to Abort and Quit]: ";

// A fraction goes to the nearest record, 3.6 to 4, and the half in 2.5 goes down to 2. Leading
// blanks are skipped.
TEST(DeletionMode, TheRecordGoesAndThoseBehindItMoveDownUnchanged) {
  const struct {
    const char* reply;
    std::vector<int> left;
    const char* reported;
  } cases[] = {{"1", {2, 3, 4, 5}, " 1"},
               {"5", {1, 2, 3, 4}, " 5"},
               {"3.6", {1, 2, 3, 5}, " 4"},
               {"  2", {1, 3, 4, 5}, " 2"},
               {"2.5", {1, 3, 4, 5}, " 2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    TempDir dir;
    dir.write("music.dat", records({1, 2, 3, 4, 5}));
    const DeletionRun run = deleteWith(dir, c.reply);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("music.dat"), records(c.left));
    EXPECT_EQ(run.shown, countLine + promptLine + "\n" + c.reported + " Has Been Deleted.\n");
    EXPECT_FALSE(dir.exists("music.$$$"));
  }
}

// Q quits when it is the whole reply; "q " with a blank behind it is answered like a number
// outside the file. Status is 0 in each case, and the vote for record 2 is there to show that
// rating.dat stays as it was.
TEST(DeletionMode, QuitAndNumbersOutsideTheFileTouchNothing) {
  const struct {
    const char* reply;
    bool noSuchRecord;
  } cases[] = {{"q", false}, {"Q", false},    {"0", true},   {"6", true},  {"", true},     {"x", true},
               {"-1", true}, {"99999", true}, {"1e9", true}, {"q ", true}, {nullptr, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply ? c.reply : "(end of input)");
    TempDir dir;
    dir.write("music.dat", records({1, 2, 3, 4, 5}));
    dir.write("rating.dat", encodeRatingRecord({"VOTER", 2}));
    const DeletionRun run = deleteWith(dir, c.reply);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.shown, countLine + promptLine + (c.noSuchRecord ? "No Such Record!.\n" : ""));
    EXPECT_EQ(dir.read("music.dat"), records({1, 2, 3, 4, 5}));
    EXPECT_EQ(dir.read("rating.dat"), encodeRatingRecord({"VOTER", 2}));
    EXPECT_FALSE(dir.exists("music.$$$"));
  }
}

// 32769 does not fit a signed 16-bit number, whose largest value is 32767.
TEST(DeletionMode, ARecordNumberBeyond16BitsIsDeleted) {
  TempDir dir;
  const std::uintmax_t blankRecords = 32768;
  const std::filesystem::path music = dir / "music.dat";
  dir.write("music.dat", "");
  // Growing the file fills it with zero bytes, which makes 32768 blank records without encoding
  // them. Album 7 then becomes record 32769 and album 8 record 32770.
  std::filesystem::resize_file(music, blankRecords * music::recordSize);
  std::ofstream(music, std::ios::binary | std::ios::app) << records({7, 8});
  const DeletionRun run = deleteWith(dir, "32769");
  EXPECT_EQ(run.shown, "There are Currently  32770 Music Records.\n\n\n" + promptLine + "\n 32769 Has Been Deleted.\n");
  ASSERT_EQ(std::filesystem::file_size(music), (blankRecords + 1) * music::recordSize);
  // Reads just the last record, which must now be album 8, moved down into place 32769.
  std::ifstream left(music, std::ios::binary);
  left.seekg(static_cast<std::streamoff>(blankRecords * music::recordSize));
  std::string last(music::recordSize, '\0');
  left.read(last.data(), static_cast<std::streamsize>(last.size()));
  EXPECT_EQ(last, records({8}));
}

// A missing music.dat is counted like an empty one, as 0 records.
TEST(DeletionMode, AnEmptyDatabaseHasNoRecordToDelete) {
  for (bool present : {true, false}) {
    TempDir dir;
    if (present) dir.write("music.dat", "");
    const DeletionRun run = deleteWith(dir, "1");
    EXPECT_EQ(run.shown, "There are Currently  0 Music Records.\n\n\n" + promptLine + "No Such Record!.\n");
    EXPECT_EQ(dir.read("music.dat"), "");
  }
}

TEST(DeletionMode, VotesAndCommentsFollowTheirAlbums) {
  TempDir dir;
  dir.write("music.dat", records({1, 2, 3, 4, 5}));
  auto vote = [](const char* name, double k) { return encodeRatingRecord({name, k}); };
  auto comment = [](const char* name, double k, const char* text) {
    CommentRecord record{name, k, {}};
    record.lines[0] = text;
    return encodeCommentRecord(record);
  };
  dir.write("rating.dat", vote("A", 1) + vote("B", 2) + vote("C", 3) + vote("D", 2) + vote("E", 5));
  dir.write("comments.dat", comment("A", 3, "On three") + comment("B", 2, "On two") + comment("C", 1, "On one") +
                                comment("D", 4, "On four"));

  // Entries for record 2 go, and higher numbers drop by one: votes for 3 and 5 now name 2 and 4,
  // comments on 3 and 4 name 2 and 3. The entries keep their order.
  deleteWith(dir, "2");
  EXPECT_EQ(dir.read("rating.dat"), vote("A", 1) + vote("C", 2) + vote("E", 4));
  EXPECT_EQ(dir.read("comments.dat"),
            comment("A", 2, "On three") + comment("C", 1, "On one") + comment("D", 3, "On four"));
  EXPECT_FALSE(dir.exists("rating.$$$"));
  EXPECT_FALSE(dir.exists("comments.$$$"));
}

TEST(DeletionMode, NoVotesOrCommentsMeansNoFilesForThem) {
  TempDir dir;
  dir.write("music.dat", records({1, 2}));
  deleteWith(dir, "1");
  EXPECT_FALSE(dir.exists("rating.dat"));
  EXPECT_FALSE(dir.exists("comments.dat"));
}

TEST(DeletionMode, ALeftoverScratchFileDoesNotLeakIntoTheResult) {
  TempDir dir;
  dir.write("music.dat", records({1, 2, 3}));
  // Longer than the two records of the result, so old bytes would show behind them if the scratch
  // file were not emptied first.
  dir.write("music.$$$", records({7, 8, 9, 10, 11}) + "tail");
  deleteWith(dir, "3");
  EXPECT_EQ(dir.read("music.dat"), records({1, 2}));
  EXPECT_FALSE(dir.exists("music.$$$"));
}

// A file-size limit stands in for a full disk: the copy fails part way, and
// its scratch file goes with it, so later appends still find their room.
TEST(DeletionMode, ACopyThatDoesNotFitLeavesNoScratchFile) {
  TempDir dir;
  std::vector<int> all;
  for (int i = 1; i <= 100; ++i) all.push_back(i);
  dir.write("music.dat", records(all));
  ChildProcess child([&dir] {
    // Writing past the limit raises SIGXFSZ, which would end the process. With the signal ignored
    // the write fails with an error instead, as on a full disk.
    signal(SIGXFSZ, SIG_IGN);
    // Deleting one of 100 records leaves 99 to copy, so a limit of 80 records is hit part way.
    const rlimit limit{80 * music::recordSize, 80 * music::recordSize};
    setrlimit(RLIMIT_FSIZE, &limit);
    return deleteWith(dir, "1").status;
  });
  ASSERT_GE(child.pid(), 0);
  EXPECT_EQ(child.wait(), 1);
  EXPECT_EQ(dir.read("music.dat"), records(all));
  EXPECT_FALSE(dir.exists("music.$$$"));
}

TEST(DeletionMode, AKilledRunLeavesTheOldOrTheNewDatabaseWhole) {
  std::vector<int> all;
  for (int i = 1; i <= 3000; ++i) all.push_back(i);
  const std::string before = records(all);
  all.erase(all.begin());
  const std::string after = records(all);
  // Microseconds before the kill, spread so that it can strike at different stages of the run or
  // after its end.
  for (int delay : {0, 200, 1000, 3000, 8000, 20000, 60000}) {
    SCOPED_TRACE(delay);
    TempDir dir;
    dir.write("music.dat", before);
    ChildProcess child([&dir] { return deleteWith(dir, "1").status; });
    ASSERT_GE(child.pid(), 0);
    usleep(static_cast<useconds_t>(delay));
    child.kill(SIGKILL);
    // Waits until the child is gone, so nothing can write to music.dat while it is read. The
    // status is ignored because the run may have ended by itself.
    child.wait();
    const std::string now = dir.read("music.dat");
    EXPECT_TRUE(now == before || now == after) << "music.dat has " << now.size() << " bytes";
  }
}

}  // namespace
}  // namespace vinylorn::testing
