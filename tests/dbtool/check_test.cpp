// check finds each kind of damage in small broken files, and --repair mends
// it after saving the old files.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/dbtool/tool_run.h"

namespace vinylorn::testing {
namespace {

// One broken file: its bytes before the repair, a part of the message check must print, and the
// exact bytes expected afterwards.
struct Damage {
  const char* what;
  const char* file;
  std::string broken;
  const char* report;
  std::string mended;
};

// Only the second record carries the figures, so with 0 and 0 this is the undamaged music.dat that
// the other cases build on.
std::string ratedRecords(double count, double total) {
  MusicRecord rated = album("Two", "B");
  rated.ratingCount = count;
  rated.ratingTotal = total;
  return musicBytes({album("One", "A"), rated});
}

// The votes and comments are judged against a music.dat of two records, so a vote for 7 or a
// comment on 3 has no target while 2 is valid. Repair drops such entries and keeps their
// neighbours; 1.5 goes as well as the NaN, though only the latter's message is compared. Unusable
// trivia falls back to "No One" with 0, but bare line feeds only get their CR and keep name and
// score.
std::vector<Damage> damages() {
  const std::string twoRecords = ratedRecords(0, 0);
  MusicRecord zeroes = album("One", "A");
  // The length 4 keeps the zero byte in the title; without it the string would end at "One" and
  // there would be no damage.
  zeroes.title = std::string("One\0", 4);
  return {
      {"partial music record", music::fileName, twoRecords + std::string(100, 'x'),
       "music.dat: partial record of 100 bytes at the end", twoRecords},
      {"impossible rating figures", music::fileName, ratedRecords(2, 11),
       "music.dat: record 2: rating figures 2 votes totalling 11 cannot come", twoRecords},
      {"negative vote count", music::fileName, ratedRecords(-1, 0), "record 2: rating figures -1 votes", twoRecords},
      {"zero bytes in a text", music::fileName, musicBytes({zeroes, album("Two", "B")}),
       "music.dat: record 1: zero bytes in its texts", twoRecords},
      {"vote for a missing record", rating::fileName, voteBytes({{"ANN", 1}, {"BOB", 7}, {"CY", 2}}),
       "rating.dat: vote 2 names record 7, music.dat has 2", voteBytes({{"ANN", 1}, {"CY", 2}})},
      {"undecodable vote", rating::fileName, voteBytes({{"ANN", 1}, {"BOB", std::nan("")}, {"CY", 1.5}}),
       "rating.dat: vote 2 names \"nan\", which is no record number", voteBytes({{"ANN", 1}})},
      {"partial vote", rating::fileName, voteBytes({{"ANN", 1}}) + "ANN", "rating.dat: partial record of 3 bytes",
       voteBytes({{"ANN", 1}})},
      {"comment for a missing record", comments::fileName, commentBytes({comment("ANN", 3), comment("BOB", 2)}),
       "comments.dat: comment 1 names record 3, music.dat has 2", commentBytes({comment("BOB", 2)})},
      {"partial comment", comments::fileName, commentBytes({comment("BOB", 2)}) + std::string(437, ' '),
       "comments.dat: partial record of 437 bytes", commentBytes({comment("BOB", 2)})},
      {"trivia without its score", "trivia.dat", "Sysop\r\n", "trivia.dat: lacks its second line", "No One\r\n0\r\n"},
      {"trivia score no number", "trivia.dat", "Sysop\r\nlots\r\n", "trivia.dat: high score \"lots\" is no number",
       "No One\r\n0\r\n"},
      {"empty trivia", "trivia.dat", "", "trivia.dat: empty", "No One\r\n0\r\n"},
      {"trivia with bare line feeds", "trivia.dat", "Sysop\n 12\n", "trivia.dat: lines do not end with CR LF",
       "Sysop\r\n 12\r\n"},
  };
}

TEST(CheckTest, FindsEachKindOfDamageAndRepairMendsItKeepingACopy) {
  for (const Damage& damage : damages()) {
    SCOPED_TRACE(damage.what);
    TempDir folder;
    // The sound music.dat goes first because votes and comments are checked against it. When the
    // damage is in music.dat itself, the next write replaces it.
    folder.write(music::fileName, ratedRecords(0, 0));
    folder.write(damage.file, damage.broken);

    const ToolResult found = runDb(folder.path(), {"check"});
    EXPECT_EQ(found.status, dbtool::exitDamage);
    EXPECT_NE(found.out.find(damage.report), std::string::npos) << found.out;
    // Without --repair the file must stay byte for byte as it was. Comparing inside EXPECT_TRUE
    // keeps binary records out of the failure message.
    EXPECT_TRUE(folder.read(damage.file) == damage.broken);

    const ToolResult repaired = runDb(folder.path(), {"check", "--repair"});
    EXPECT_EQ(repaired.status, 0) << repaired.err;
    EXPECT_TRUE(folder.read(damage.file) == damage.mended);
    std::vector<std::filesystem::path> backups;
    // Searching backwards from position 0 matches only at the start of the name, so this collects
    // files named after the damaged one plus ".bak-" and some ending.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      if (entry.path().filename().string().rfind(std::string(damage.file) + ".bak-", 0) == 0)
        backups.push_back(entry.path());
    // An assertion that stops the test, because the next line reads the first backup.
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_TRUE(folder.read(backups[0].filename().string()) == damage.broken);

    // A further check must find nothing, which shows that the repair did not leave or cause other
    // damage.
    const ToolResult clean = runDb(folder.path(), {"check"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "No damage found.\n");
  }
}

// A 16-bit year is no text: a zero byte in it (0 to 255, 256, 512, ...) is
// no damage, and a repair of a text beside it leaves the year as it was.
TEST(CheckTest, YearsWithAZeroByteAreNoDamage) {
  std::vector<MusicRecord> records;
  // The years put the zero in either byte: 255 is 0x00FF, 1792 is 0x0700, and -256 is 0xFF00 as a
  // 16-bit number. Year 0 has both bytes zero.
  for (const int year : {0, 1, 255, 256, 512, 1792, 2048, -256})
    records.push_back(album("Year " + std::to_string(year), "A", static_cast<std::int16_t>(year)));
  TempDir folder;
  folder.write(music::fileName, musicBytes(records));
  const ToolResult clean = runDb(folder.path(), {"check"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "No damage found.\n");

  // Year 1792 has a zero low byte of its own beside the damaged title, so a repair that blanked
  // zeros across the whole record would alter the year.
  MusicRecord zeroes = album(std::string("Zero\0", 5), "A", 1792);
  folder.write(music::fileName, musicBytes({zeroes}));
  const ToolResult repaired = runDb(folder.path(), {"check", "--repair"});
  EXPECT_EQ(repaired.status, 0) << repaired.err;
  EXPECT_NE(repaired.out.find("record 1: zero bytes in its texts"), std::string::npos) << repaired.out;
  // The expected record differs from the damaged one in its title only, so the byte comparison
  // also covers the year.
  zeroes.title = "Zero";
  EXPECT_TRUE(folder.read(music::fileName) == musicBytes({zeroes}));
}

// The ratings themselves are only in the totals, so a vote without its
// rating cannot be mended; check names each record whose votes and rating
// count differ.
TEST(CheckTest, VotesAndRatingCountsThatDifferAreReported) {
  // The three records cover both directions: the first has 2 votes against a count of 1, the
  // second 1 against 2, and the third 1 against none. The status stays 0 and the messages go to
  // the error output, so a difference alone does not count as damage.
  TempDir folder;
  MusicRecord once = album("Once", "A");
  once.ratingCount = 1;
  once.ratingTotal = 4;
  MusicRecord twice = album("Twice", "B");
  twice.ratingCount = 2;
  twice.ratingTotal = 6;
  folder.write(music::fileName, musicBytes({once, twice, album("Never", "C")}));
  folder.write(rating::fileName, voteBytes({{"ANN", 1}, {"BOB", 1}, {"ANN", 2}, {"CY", 3}}));
  const ToolResult result = runDb(folder.path(), {"check"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.err.find("record 1: 2 votes in rating.dat, a rating count of 1 in music.dat"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("record 2: 1 vote in rating.dat, a rating count of 2 in music.dat"), std::string::npos);
  EXPECT_NE(result.err.find("record 3: 1 vote in rating.dat, a rating count of 0 in music.dat"), std::string::npos);
}

TEST(CheckTest, SoundFilesAreLeftAloneAndJsonListsEveryFinding) {
  TempDir folder;
  folder.write(music::fileName, ratedRecords(2, 9));
  // The vote for record 3 has no target among two records and is the finding looked up below. In
  // JSON its text comes without the "rating.dat: " prefix of the plain report.
  folder.write(rating::fileName, voteBytes({{"ANN", 2}, {"BOB", 3}}));
  folder.write("trivia.dat", "No One\r\n0\r\n");
  const ToolResult result = runDb(folder.path(), {"--json", "check"});
  EXPECT_EQ(result.status, dbtool::exitDamage);
  EXPECT_NE(result.out.find("\"problem\": \"vote 2 names record 3, music.dat has 2\""), std::string::npos)
      << result.out;
  // Three entries are the three files written above: check without --repair adds no backup or
  // other file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
            3);
}

}  // namespace
}  // namespace vinylorn::testing
