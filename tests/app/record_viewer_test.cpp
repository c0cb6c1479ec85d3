/*
 * Drives the record screens with queued keys and checks the bytes the caller gets. The browse
 * tests follow a session from the number prompt through the record menu, using the record numbers
 * on the screens as a trace of the path taken: a record is shown on two pages, so its number
 * appears twice per view. The later tests check the star count and the exact layout, once with
 * ANSI positions and once as plain lines. A key must be queued for each wait, "x" for the one
 * between the two pages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"
#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

struct BrowseTest : ::testing::Test {
  AppFixture f;
  BrowseTest() {
    std::vector<MusicRecord> records;
    for (int i = 1; i <= 8; ++i) records.push_back(musicRecord("Album " + std::to_string(i), "Artist", 1980, "Rock"));
    f.writeRecords(records);
  }
  // The keys must cover the whole visit, up to a quit or to the Enter that answers a closing
  // notice.
  std::string browse(std::string_view keys) {
    f.port->type(keys);
    f.app.browseRecords();
    return f.port->take();
  }
};

TEST_F(BrowseTest, NumberPromptCarriesTheCountWithItsOwnBlank) {
  const std::string sent = browse("1\rxq");
  EXPECT_NE(sent.find("Data Records Range from 1 to  8. Enter Record Number to Start: "), std::string::npos);
}

// With eight records, 8 is the last valid reply and 9 the first refused one. 2.5 opens record 2
// and 3.5 opens record 4, while "1 2" is not taken as record 1.
TEST_F(BrowseTest, ReplyIsRoundedHalfToEvenAndOnlyOneToCountIsARecord) {
  const struct {
    const char* reply;
    int shown;  // 0: no such record
  } cases[] = {{"0", 0},    {"-3", 0},       {"x", 0},   {"", 0},    {"9", 0},  {"99999", 0}, {"1e9", 0},
               {"1e10", 0}, {"&HFFFFFF", 0}, {"2.5", 2}, {"3.5", 4}, {" 7", 7}, {"8", 8},     {"1 2", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // A record needs "x" for its page wait and "q" to leave its menu; the notice for a refused
    // number needs just Enter.
    const std::string keys = std::string(c.reply) + "\r" + (c.shown ? "xq" : "\r");
    const std::string sent = browse(keys);
    if (c.shown) {
      EXPECT_EQ(shownNumbers(sent), (std::vector<int>{c.shown, c.shown}));
      EXPECT_EQ(sent.find("NO SUCH RECORD!"), std::string::npos);
    } else {
      EXPECT_NE(sent.find("NO SUCH RECORD!"), std::string::npos);
      EXPECT_TRUE(shownNumbers(sent).empty());
    }
    EXPECT_FALSE(f.app.inRecordMenu());
  }
}

TEST_F(BrowseTest, PreviousStopsAtOneAndNextEndsAfterTheLast) {
  // Previous on record 1 shows record 1 again, so the number appears four times for two views.
  std::string sent = browse("1\rxpxq");
  EXPECT_EQ(shownNumbers(sent), (std::vector<int>{1, 1, 1, 1}));

  sent = browse("7\rxnxn\r");
  EXPECT_EQ(shownNumbers(sent), (std::vector<int>{7, 7, 8, 8}));
  EXPECT_NE(sent.find("End of Records."), std::string::npos);
  EXPECT_FALSE(f.app.inRecordMenu());
}

TEST_F(BrowseTest, LowerCaseKeysWorkAndOtherKeysShowTheRecordAgain) {
  // Five views: 3, then N to 4, P back to 3, and Enter and z, which both show 3 again before Q
  // leaves.
  const std::string sent = browse("3\rxNxPx\rxzxQ");
  EXPECT_EQ(shownNumbers(sent), (std::vector<int>{3, 3, 4, 4, 3, 3, 3, 3, 3, 3}));
}

TEST(BrowseEmpty, NoRecordsGoesBackToTheMenu) {
  AppFixture f;
  f.port->type("\r");
  f.app.browseRecords();
  const std::string sent = f.port->take();
  EXPECT_NE(sent.find("No Records."), std::string::npos);
  EXPECT_EQ(sent.find("Enter Record Number"), std::string::npos);
  EXPECT_FALSE(f.app.inRecordMenu());
}

TEST(BrowseRating, TheRecordIsShownAgainWithItsNewStars) {
  AppFixture f;
  MusicRecord record = musicRecord("Rated", "Someone", 1990, "Pop");
  record.ratingCount = 1;
  record.ratingTotal = 5;
  f.writeRecords({record});
  // Opens record 1, passes the page wait, rates it 4, passes the wait of the second view and
  // quits. The totals go from 1 vote and 5 points to 2 and 9, an average of 4.5, which gives 4
  // stars.
  f.port->type("1\rxr4xq");
  f.app.browseRecords();
  const std::string sent = f.port->take();
  const std::string stars = "\x1b[8;39f\x1b[1;32;40m";
  const std::size_t rated = sent.find("Enter Rating");
  ASSERT_NE(rated, std::string::npos);
  EXPECT_NE(sent.find(stars + "*****\x1b[0m"), std::string::npos);
  // The search starts at the rating prompt, so the first view cannot satisfy it. The position
  // before the stars and the reset behind them make sure there are exactly four.
  EXPECT_NE(sent.find(stars + "****\x1b[0m", rated), std::string::npos);
  EXPECT_EQ(f.storedRecord(1).ratingTotal, 9);
}

// 5/2 and 9/2 go down to 2 and 4, and 7/2 goes up to 4. A record without votes has no stars, and
// totals out of range end at 5 or 0 stars.
TEST(StarCount, AverageRoundsHalfToEven) {
  const struct {
    double count, total;
    int stars;
  } cases[] = {{0, 0, 0}, {2, 5, 2}, {2, 7, 4}, {2, 9, 4}, {2, 10, 5}, {1, 1, 1}, {1, 1e9, 5}, {1, -4, 0}};
  for (const auto& c : cases) {
    AppFixture f;
    MusicRecord record = musicRecord("Rated", "A", 1990, "Rock");
    record.ratingCount = c.count;
    record.ratingTotal = c.total;
    f.writeRecords({record});
    f.openRecord(1);
    f.port->type("x");
    f.app.showRecord();
    EXPECT_EQ(f.shownStars(), std::string(static_cast<std::size_t>(c.stars), '*')) << c.count << " " << c.total;
  }
}

MusicRecord fullRecord() {
  // The blanks behind the title are there to be trimmed: both layouts expect it without them.
  MusicRecord record = musicRecord("Rumours  ", "Fleetwood Mac", 1977, "Rock");
  record.runningTime = "39:43";
  record.ratingCount = 2;
  record.ratingTotal = 5;
  for (int i = 0; i < 10; ++i) record.performers[i] = "PERFORMER " + std::to_string(i + 1);
  for (int i = 0; i < 20; ++i) record.songs[i] = "SONG " + std::to_string(i + 1);
  return record;
}

TEST(ShowRecord, AnAnsiCallerGetsEachFieldAtItsPlace) {
  AppFixture f;
  // Two equal records, with the second one opened, so that the number on the screen has to come
  // from the record chosen.
  f.writeRecords({fullRecord(), fullRecord()});
  f.openRecord(2);
  f.port->type("x");
  f.app.showRecord();
  const std::string sent = f.port->take();

  const std::string green = "\x1b[1;32;40m";
  const std::string onBothPages[] = {
      "\x1b[4;8f\x1b[0;30;41m 2\x1b[0m",
      "\x1b[3;39f" + green + "Rumours\x1b[0m",
      "\x1b[4;39f" + green + "Fleetwood Mac\x1b[0m",
      "\x1b[5;39f" + green + "1977\x1b[0m",
      "\x1b[6;39f" + green + "Rock           \x1b[0m",
      "\x1b[7;39f" + green + "39:43\x1b[0m",
      "\x1b[8;39f" + green + "**\x1b[0m",
  };
  for (const std::string& field : onBothPages) EXPECT_EQ(occurrences(sent, field), 2) << field;

  // The cursor position of the wait for a key separates the two pages, so each can be searched
  // alone.
  const std::size_t wait = sent.find("\x1b[23;29f\x1b[0;30;40m\x1b[0m");
  ASSERT_NE(wait, std::string::npos);
  const std::string pageOne = sent.substr(0, wait), pageTwo = sent.substr(wait);
  // Performer n stands in row 10 + n. On page two, songs 1 to 10 fill rows 11 to 20 on the left
  // and songs 11 to 20 the same rows from column 42.
  EXPECT_NE(pageOne.find("\x1b[11;6f\x1b[1;37;40mPERFORMER 1                   \x1b[0m"), std::string::npos);
  EXPECT_NE(pageOne.find("\x1b[20;6f\x1b[1;37;40mPERFORMER 10                  \x1b[0m"), std::string::npos);
  EXPECT_EQ(pageOne.find("SONG"), std::string::npos);
  EXPECT_NE(pageTwo.find("\x1b[11;5f\x1b[1;34;40mSONG 1                        \x1b[0m"), std::string::npos);
  EXPECT_NE(pageTwo.find("\x1b[20;5f\x1b[1;34;40mSONG 10                       \x1b[0m"), std::string::npos);
  EXPECT_NE(pageTwo.find("\x1b[11;42f\x1b[1;34;40mSONG 11                       \x1b[0m"), std::string::npos);
  EXPECT_NE(pageTwo.find("\x1b[20;42f\x1b[1;34;40mSONG 20                       \x1b[0m"), std::string::npos);
  // Page 2 prints without new lines: the wait turned them off.
  EXPECT_EQ(pageTwo.substr(pageTwo.find("SONG 20")).find("\r\n"), std::string::npos);
  EXPECT_EQ(f.shownStars(), "**");
}

// A caller without ANSI gets no screen files: both pages come as lines of
// text, each field on its own line with the label the screens show.
TEST(ShowRecord, APlainCallerGetsBothPagesLineByLine) {
  AppFixture f(false);
  MusicRecord record = fullRecord();
  record.releaseYear = 0;
  // Drops the tenth performer, so page one must go from the ninth straight to the prompt, without
  // an empty numbered line.
  record.performers[9] = "";
  f.writeRecords({record});
  f.openRecord(1);
  f.port->type("x");
  f.app.showRecord();
  const std::string sent = f.port->take();
  const std::string header =
      "Record #     : 1\r\nAlbum/Title  : Rumours\r\nArtist/Group : Fleetwood Mac\r\nReleased     : 0\r\n"
      "Genre        : Rock\r\nRunning Time : 39:43\r\nRating       : **\r\n";
  std::string pageOne =
      "Vinylorn Music Database - Record Page 1 of 2\r\n" + header + "Performers - and what they do\r\n";
  for (int i = 1; i <= 9; ++i) pageOne += fixedField(std::to_string(i), 3) + "PERFORMER " + std::to_string(i) + "\r\n";
  pageOne += "Press any key for the track list";
  std::string pageTwo = "Vinylorn Music Database - Record Page 2 of 2\r\n" + header + "Tracks\r\n";
  for (int i = 1; i <= 20; ++i) pageTwo += fixedField(std::to_string(i), 3) + "SONG " + std::to_string(i) + "\r\n";
  // Compared from the first byte, so nothing may be sent before page one. Page two is searched for
  // instead, because the output of the wait comes before it.
  EXPECT_EQ(sent.substr(0, pageOne.size()), pageOne);
  EXPECT_NE(sent.find(pageTwo), std::string::npos) << sent;
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace vinylorn::testing
