// edit, delete, comments and the command line around them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/little_endian.h"
#include "tests/dbtool/tool_run.h"

namespace vinylorn::testing {
namespace {

// Runs the tool's verbs on small folders and compares the bytes left in the files, the text
// printed and the exit status. The fixture writes a music.dat of five records before each of its
// tests, and tests that need votes or comments add those files themselves. Expected files are
// built from the same records in memory, so a byte changed in a neighbouring record shows up too.
// For votes and comments it is enough to collect the record number, a little-endian double at a
// fixed offset, from each whole record in file order. The command line test starts from an empty
// folder instead.
std::vector<double> numbersIn(const std::string& bytes, std::size_t recordSize, std::size_t offset) {
  std::vector<double> numbers;
  for (std::size_t at = 0; at + recordSize <= bytes.size(); at += recordSize)
    numbers.push_back(le::getDouble(bytes, at + offset));
  return numbers;
}

// The records stay in memory after SetUp has written them, so a test can pick or change them to
// state what the file should hold afterwards.
struct FiveRecords : ::testing::Test {
  TempDir folder;
  std::vector<MusicRecord> records = {album("One", "A"), album("Two", "B"), album("Three", "C"), album("Four", "D"),
                                      album("Five", "E")};
  void SetUp() override { folder.write(music::fileName, musicBytes(records)); }
};

TEST_F(FiveRecords, DeleteMovesTheRecordsBehindAndTheirVotesAndCommentsDownOne) {
  // With record 3 deleted, BOB's and CY's first votes go from 4 and 5 to 3 and 4, and ANN's and
  // BOB's votes on 3 disappear. The votes on 2.5 and 4.5 match no record; 4.5 stays 4.5 although
  // it lies behind 3. The four bytes of "tail" are too short for a vote.
  folder.write(
      rating::fileName,
      voteBytes({{"ANN", 1}, {"ANN", 3}, {"BOB", 4}, {"BOB", 3}, {"CY", 5}, {"CY", 2.5}, {"DI", 4.5}}) + "tail");
  // ANN's comment moves from record 5 to 4, BOB's goes with record 3, and CY's on record 2 stays.
  folder.write(comments::fileName, commentBytes({comment("ANN", 5), comment("BOB", 3), comment("CY", 2)}));
  const ToolResult result = runDb(folder.path(), {"delete", "3"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Deleted record 3: Three / C"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Votes: 2 removed, 2 moved down"), std::string::npos) << result.out;

  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two binary files into the test's
  // output.
  EXPECT_TRUE(folder.read(music::fileName) == musicBytes({records[0], records[1], records[3], records[4]}));
  const std::string votes = folder.read(rating::fileName);
  // A vote naming no whole record number, before k or behind it, stays as it was, and so does a partial tail.
  EXPECT_EQ(numbersIn(votes, rating::recordSize, rating::musicRecordNumberOffset),
            (std::vector<double>{1, 3, 4, 2.5, 4.5}));
  // Five of the seven votes remain, so the tail now begins right behind the fifth.
  EXPECT_EQ(votes.substr(5 * rating::recordSize), "tail");
  EXPECT_EQ(numbersIn(folder.read(comments::fileName), comments::recordSize, comments::musicRecordNumberOffset),
            (std::vector<double>{4, 2}));
}

TEST_F(FiveRecords, DeleteOfTheLastOrFirstRecord) {
  ASSERT_EQ(runDb(folder.path(), {"delete", "5"}).status, 0);
  EXPECT_TRUE(folder.read(music::fileName) == musicBytes({records[0], records[1], records[2], records[3]}));
  // Works on the four records the first delete left, so the file ends up with Two, Three and Four.
  ASSERT_EQ(runDb(folder.path(), {"delete", "1"}).status, 0);
  EXPECT_TRUE(folder.read(music::fileName) == musicBytes({records[1], records[2], records[3]}));
  // This folder never had a rating.dat, and deleting records must not create one.
  EXPECT_FALSE(folder.exists(rating::fileName));
}

TEST_F(FiveRecords, EditStoresControlCharactersAsBlanks) {
  // Each control character becomes one blank and the printable rest of the sequence stays. The
  // \x07 at the end becomes a blank as well, which trimRight then drops along with the fill.
  const ToolResult edited =
      runDb(folder.path(), {"edit", "2", "--title", "Zwei\x1b]2;OWNED\x07", "--artist", "B\x1b[2J"});
  ASSERT_EQ(edited.status, 0) << edited.err;
  const MusicRecord stored =
      decodeMusicRecord(folder.read(music::fileName).substr(music::recordSize, music::recordSize));
  EXPECT_EQ(trimRight(stored.title), "Zwei ]2;OWNED");
  EXPECT_EQ(trimRight(stored.artist), "B [2J");
}

TEST_F(FiveRecords, EditChangesTheFieldsInPlaceAndRefusesTooLongTexts) {
  // The title's U+25A0 is stored as the single code page 437 byte FE. The year is given with an
  // equals sign and the other options as separate words, so both forms are covered.
  const ToolResult edited = runDb(folder.path(), {"edit", "2", "--title", "Zwei \xE2\x96\xA0", "--year=1999", "--genre",
                                                  "Krautrock", "--time", "38:12"});
  ASSERT_EQ(edited.status, 0) << edited.err;
  // Starts from a copy of the old record, so the fields not named on the command line must come
  // back byte for byte.
  MusicRecord expected = records[1];
  expected.title = "Zwei \xFE";
  expected.releaseYear = 1999;
  expected.genre = "Krautrock";
  expected.runningTime = "38:12";
  const std::string after = folder.read(music::fileName);
  EXPECT_TRUE(after == musicBytes({records[0], expected, records[2], records[3], records[4]}));

  // The first case pairs a good title with a time that is too long: an edit is taken whole or not
  // at all, so the title must not be stored either. The others are a year of 70000, a euro sign
  // that code page 437 lacks, no field to change, and the record numbers 6 and 0 on either side of
  // 1 to 5.
  for (const std::vector<std::string>& refused :
       std::vector<std::vector<std::string>>{{"edit", "2", "--title", "ok", "--time", "123456"},
                                             {"edit", "2", "--year", "70000"},
                                             {"edit", "2", "--artist", "\xE2\x82\xAC"},
                                             {"edit", "2"},
                                             {"edit", "6", "--title", "x"},
                                             {"edit", "0", "--title", "x"}}) {
    EXPECT_NE(runDb(folder.path(), refused).status, 0) << refused.back();
    EXPECT_TRUE(folder.read(music::fileName) == after);
  }
}

TEST_F(FiveRecords, CommentsAreListedWithTheirNumbersAndOneIsRemoved) {
  const std::vector<CommentRecord> stored = {comment("ANN", 2, "First!"), comment("BOB", 4),
                                             comment("CY", 2, "Caf\x82")};
  folder.write(comments::fileName, commentBytes(stored));
  const ToolResult listed = runDb(folder.path(), {"comments", "2"});
  EXPECT_EQ(listed.status, 0);
  // A comment's number is its place in the whole of comments.dat, not in the filtered list: CY's
  // is the second one shown but keeps number 3, the number that "comments remove" takes.
  EXPECT_EQ(listed.out, "Comment 1 by ANN:\n  First!\n\nComment 3 by CY:\n  Café\n\n2 comments on record 2\n");

  const ToolResult removed = runDb(folder.path(), {"--json", "comments", "remove", "1"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(nlohmann::json::parse(removed.out)["author"], "ANN");
  EXPECT_TRUE(folder.read(comments::fileName) == commentBytes({stored[1], stored[2]}));
  // Number 3 was valid until the removal above; the two comments left are now 1 and 2.
  const ToolResult missing = runDb(folder.path(), {"comments", "remove", "3"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "vinylorn-db: no comment 3: comments.dat has 2\n");
}

TEST_F(FiveRecords, ListFiltersAndAlignsAndShowGivesBothPages) {
  // Neither title nor artist contains "chan", so the search can find this record only through its
  // song, and "rock" has to match inside "Punk Rock". A total of 9 over 2 votes averages 4.50,
  // which shows as four stars, not five.
  records[3].title = "Caf\x82 Society";
  records[3].genre = "Punk Rock";
  records[3].songs[0] = "CHANT";
  records[3].ratingCount = 2;
  records[3].ratingTotal = 9;
  folder.write(music::fileName, musicBytes(records));
  const ToolResult listed = runDb(folder.path(), {"list", "--search", "chan", "--genre", "rock"});
  EXPECT_EQ(listed.out,
            "No.  Title         Artist  Year  Genre      Stars\n"
            "4    Café Society  D       1970  Punk Rock  ****\n"
            "1 of 5 records\n");
  const auto json = nlohmann::json::parse(runDb(folder.path(), {"--json", "list", "--year", "1970"}).out);
  EXPECT_EQ(json.size(), 5u);

  const ToolResult shown = runDb(folder.path(), {"show", "4"});
  EXPECT_NE(shown.out.find("Rating       : **** (2 votes, average 4.50)"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Songs:\n  1. CHANT\n"), std::string::npos);
  const ToolResult stats = runDb(folder.path(), {"--json", "stats"});
  EXPECT_EQ(nlohmann::json::parse(stats.out)["topRated"][0]["number"], 4);
}

TEST(CommandLineTest, HelpUsageAndMissingFilesGiveClearMessagesAndStatuses) {
  TempDir folder;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* text;
  };
  // Status 0 is for help, 2 for a command line that is wrong and 1 for a right one that cannot be
  // carried out. The folder is empty, yet "show x" gives 2: the bad number is reported ahead of
  // the missing music.dat.
  const std::vector<Case> cases = {
      {{"--help"}, 0, "Usage: vinylorn-db [--folder DIR] [--json] VERB"},
      {{"import", "--help"}, 0, "--skip-bad"},
      {{}, 2, "Verbs:"},
      {{"frobnicate"}, 2, "unknown verb \"frobnicate\""},
      {{"list", "--colour"}, 2, "unknown option --colour for list"},
      {{"show", "x"}, 2, "\"x\" is no record number"},
      {{"export", "--format", "xml"}, 2, "neither csv nor json"},
      {{"list"}, 1, "no music.dat in"},
      {{"import", "--format", "csv", "/nonexistent/file.csv"}, 1, "cannot read /nonexistent/file.csv"},
  };
  for (const Case& c : cases) {
    const ToolResult result = runDb(folder.path(), c.args);
    EXPECT_EQ(result.status, c.status) << c.text;
    // Both streams are searched together, so a case does not say on which one its text appears.
    EXPECT_NE((result.out + result.err).find(c.text), std::string::npos) << result.out << result.err;
  }
  std::ostringstream out, err;
  FakeClock clock;
  // Called directly, because here the folder option itself has to name a folder that does not
  // exist.
  EXPECT_EQ(dbtool::runTool({"--folder", "/nonexistent", "check"}, out, err, clock), 1);
  EXPECT_EQ(err.str(), "vinylorn-db: no folder /nonexistent\n");
}

}  // namespace
}  // namespace vinylorn::testing
