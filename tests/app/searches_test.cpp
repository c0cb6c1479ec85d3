#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "core/numbers.h"

#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

std::vector<MusicRecord> database() {
  MusicRecord rumours = musicRecord("Rumours", "Fleetwood Mac", 1977, "Rock");
  rumours.songs[0] = "DREAMS";
  MusicRecord eightyFour = musicRecord("Eighty-Four", "Van Halen", 1984, "Pop");
  eightyFour.songs[2] = "JUMP AROUND";
  // Songs 3 and 12 both hold JUMP but lie in the first and third group of five, so one key finds
  // this record twice.
  eightyFour.songs[11] = "JUMP AGAIN";
  // The text fills all 30 characters and ends in XY, and the next song begins with ZW. Joined by
  // one blank they would contain "XY ZW".
  eightyFour.songs[4] = std::string(28, 'A') + "XY";
  eightyFour.songs[5] = "ZW";
  MusicRecord undated = musicRecord("Kind of Blue", "Miles Davis", 0, "Jazz");
  MusicRecord twoThousand = musicRecord("Stankonia", "Outkast", 2001, "Soul");
  return {rumours, eightyFour, undated, twoThousand};
}

struct SearchTest : ::testing::Test {
  AppFixture f;
  SearchTest() { f.writeRecords(database()); }

  // Runs a search that answers each shown page with a key and each record
  // menu with N, and returns what the caller was sent.
  std::string search(SearchKind kind, const std::string& key, int pages, int menus) {
    // A key of 30 characters ends by itself; an extra Enter would be taken as the answer to the
    // next question.
    f.port->type(key + (key.size() < 30 ? "\r" : ""));
    for (int i = 0; i < pages; ++i) f.port->type("x");
    for (int i = 0; i < menus; ++i) f.port->type("n");
    // The last Enter answers the message at the end of the records.
    f.port->type("\r");
    f.app.searchRecords(kind);
    return f.port->take();
  }
};

TEST_F(SearchTest, SubstringOfTheUpperCasedFieldAsStored) {
  const struct {
    SearchKind kind;
    const char* key;
    std::vector<int> records;
  } cases[] = {
      {SearchKind::Genre, "rock", {1}},
      {SearchKind::Genre, "ROCK", {1}},
      {SearchKind::Genre, "oc", {1}},
      {SearchKind::Genre, "Rock           ", {1}},
      {SearchKind::Genre, "Rock            ", {}},  // longer than the field
      {SearchKind::Genre, "z ", {3}},               // matches the fill blanks behind Jazz
      {SearchKind::Year, "1984", {2}},
      {SearchKind::Year, "98", {2}},
      {SearchKind::Year, "4", {2}},
      {SearchKind::Year, " 1984", {2}},
      {SearchKind::Year, "1984 ", {}},
      {SearchKind::Year, "0", {3, 4}},
      {SearchKind::Album, "of b", {3}},
      {SearchKind::Album, " ", {1, 2, 3, 4}},
      {SearchKind::Artist, "mac", {1}},
      {SearchKind::Artist, "Prince", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "'");
    const int matches = static_cast<int>(c.records.size());
    const std::string sent = search(c.kind, c.key, matches, matches);
    std::vector<int> expected;
    for (int k : c.records) expected.insert(expected.end(), {k, k});
    EXPECT_EQ(shownNumbers(sent), expected);
    EXPECT_EQ(occurrences(sent, "Searching Record #: "), 4);
    EXPECT_NE(sent.find("End of Records."), std::string::npos);
    EXPECT_FALSE(f.app.inRecordMenu());
  }
}

// Code page 437's own capitals count, for texts stored in either case and
// for keys typed (in UTF-8) in any case; a capital that code page 437 lacks
// is typed as its small letter.
TEST(SearchLetterCase, AccentedLettersFindEachOtherInEveryCase) {
  AppFixture f;
  f.writeRecords({musicRecord("cr\x8Ame br\x96l\x82"
                              "e",
                              "Fr\x94hlich", 1999, "Chanson"),
                  musicRecord("CR\x8AME BR\x96L\x90"
                              "E",
                              "FR\x99HLICH", 2001, "Chanson"),
                  musicRecord("Creme Brulee", "Frohlich", 2002, "Chanson")});
  const struct {
    SearchKind kind;
    const char* key;
    std::vector<int> records;
  } cases[] = {
      {SearchKind::Album, "CR\u00C8ME BR\u00DBL\u00C9E", {1, 2}},
      {SearchKind::Album, "cr\u00E8me br\u00FBl\u00E9e", {1, 2}},
      {SearchKind::Album, "Cr\u00E8me", {1, 2}},
      {SearchKind::Artist, "fr\u00F6hlich", {1, 2}},
      {SearchKind::Artist, "FR\u00D6HLICH", {1, 2}},
      {SearchKind::Artist, "frohlich", {3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "'");
    f.port->type(std::string(c.key) + "\r");
    for (std::size_t i = 0; i < c.records.size(); ++i) f.port->type("xn");
    f.port->type("\r");
    f.app.searchRecords(c.kind);
    std::vector<int> expected;
    for (int k : c.records) expected.insert(expected.end(), {k, k});
    EXPECT_EQ(shownNumbers(f.port->take()), expected);
  }
}

TEST_F(SearchTest, SongsAreSearchedInFourGroupsOfFive) {
  // The record is shown once for each group that matches, but its menu comes only once, after both
  // showings.
  std::string sent = search(SearchKind::Song, "jump", 2, 1);
  EXPECT_EQ(shownNumbers(sent), (std::vector<int>{2, 2, 2, 2}));
  EXPECT_EQ(occurrences(sent, "Read Comments"), 1);

  sent = search(SearchKind::Song, "dreams", 1, 1);
  EXPECT_EQ(shownNumbers(sent), (std::vector<int>{1, 1}));

  // Songs 5 and 6 stand in different groups.
  sent = search(SearchKind::Song, "XY ZW", 0, 0);
  EXPECT_TRUE(shownNumbers(sent).empty());
  // Inside a group the entries stand at full width, one blank apart.
  sent = search(SearchKind::Song, "AROUND" + std::string(24, ' '), 1, 1);
  // JUMP AROUND has 11 characters, so 19 fill blanks and the separating one follow AROUND. The
  // remaining 4 of the 24 blanks come from the empty fourth song, which shows that the match runs
  // across entries.
  EXPECT_EQ(shownNumbers(sent), (std::vector<int>{2, 2}));
}

TEST_F(SearchTest, QuitAtARecordMenuEndsTheSearch) {
  f.port->type("o\rxq");
  f.app.searchRecords(SearchKind::Genre);
  const std::string sent = f.port->take();
  EXPECT_EQ(shownNumbers(sent), (std::vector<int>{1, 1}));
  EXPECT_EQ(occurrences(sent, "Searching Record #: "), 1);
  EXPECT_EQ(sent.find("End of Records."), std::string::npos);
  EXPECT_FALSE(f.app.inRecordMenu());
}

TEST_F(SearchTest, TheScreenHasBannerTitleAndPrompt) {
  // No record has this year, so the scan runs through undisturbed to the progress line for record
  // 4.
  const std::string sent = search(SearchKind::Year, "1999", 0, 0);
  EXPECT_NE(sent.find(std::string(80, '\xDC')), std::string::npos);
  EXPECT_NE(sent.find(std::string(80, '\xDB')), std::string::npos);
  EXPECT_NE(sent.find(std::string(80, '\xDF')), std::string::npos);
  EXPECT_NE(sent.find("\x1b[2;30f\x1b[0;34;47mSearch for Album/Record Original Release Date\x1b[0m"),
            std::string::npos);
  EXPECT_NE(sent.find("\x1b[0;30;47m Enter Year (example: 1984) to Search For : \x1b[0m"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[1;1f\x1b[1;34;40mSearching Record #:  4\x1b[0m"), std::string::npos);
}

// The record numbers of the progress lines, each on a screen cleared for it.
std::vector<int> progressLines(const std::string& sent) {
  static const std::regex line("\x1b\\[2J\x1b\\[1;1f\x1b\\[1;34;40mSearching Record #: +([0-9]+)\x1b\\[0m");
  std::vector<int> numbers;
  for (std::sregex_iterator it(sent.begin(), sent.end(), line), end; it != end; ++it)
    numbers.push_back(std::stoi((*it)[1]));
  return numbers;
}

// Four records examined a tenth of a second: the first record's line, then
// one a tenth of a second, the line of a match before it is shown and the
// last record's line before "End of Records."; no screen is cleared for a
// line that is not shown.
TEST(SearchProgress, ALineATenthOfASecondAndEveryLineTheCallerMustSee) {
  const struct {
    const char* key;
    std::vector<int> lines;
    std::vector<int> shown;
  } cases[] = {
      {"no such album", {1, 5, 9, 13, 17, 20}, {}},
      {"album 7 ", {1, 5, 7, 11, 15, 19, 20}, {7, 7}},
      {"album 20", {1, 5, 9, 13, 17, 20}, {20, 20}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    AppFixture f;
    std::vector<MusicRecord> records;
    for (int k = 1; k <= 20; ++k) records.push_back(musicRecord("Album " + std::to_string(k), "Artist", 1990, "Rock"));
    f.writeRecords(records);
    f.monotonicClock.perReading = std::chrono::milliseconds(25);
    f.port->type(std::string(c.key) + "\r" + (c.shown.empty() ? "" : "xn") + "\r");
    f.app.searchRecords(SearchKind::Album);
    const std::string sent = f.port->take();

    EXPECT_EQ(progressLines(sent), c.lines);
    EXPECT_EQ(occurrences(sent, "Searching Record #: "), static_cast<int>(c.lines.size()));
    EXPECT_EQ(shownNumbers(sent), c.shown);
    if (!c.shown.empty()) {
      EXPECT_LT(sent.find("Searching Record #: " + numberText(c.shown[0])), sent.find("\x1b[4;8f\x1b[0;30;41m"));
    }
    EXPECT_LT(sent.rfind("Searching Record #:  20"), sent.find("End of Records."));
  }
}

// The scan calls nothing else on the line between two counts, so each count
// goes out as it is made instead of waiting a tenth of a second for the next.
TEST(SearchProgress, EachLineShownGoesOutAtOnce) {
  AppFixture f;
  std::vector<MusicRecord> records;
  for (int k = 1; k <= 20; ++k) records.push_back(musicRecord("Album " + std::to_string(k), "Artist", 1990, "Rock"));
  f.writeRecords(records);
  f.monotonicClock.perReading = std::chrono::milliseconds(25);
  f.port->take();
  f.port->flushedAt.clear();
  f.port->type("no such album\r\r");
  f.app.searchRecords(SearchKind::Album);
  const std::string sent = f.port->take();
  const std::vector<std::size_t>& flushes = f.port->flushedAt;
  for (std::size_t at = sent.find("Searching Record #: "); at != std::string::npos;
       at = sent.find("Searching Record #: ", at + 1)) {
    // Flushed after the count and its line end, before anything else is sent.
    const std::size_t lineEnd = sent.find("\x1b[0m", at) + 4;
    const std::size_t nextSend = sent.find('\x1b', lineEnd);
    const auto flush = std::lower_bound(flushes.begin(), flushes.end(), lineEnd);
    ASSERT_NE(flush, flushes.end()) << "count at " << at;
    EXPECT_LE(*flush, nextSend) << "count at " << at;
  }
}

TEST(SearchEmptyReply, GoesBackWithoutOpeningTheFile) {
  AppFixture f;
  f.port->type("\r");
  f.app.searchRecords(SearchKind::Album);
  // The fixture writes no records here; a search that opened the music file would have created it.
  EXPECT_FALSE(f.dir.exists(music::fileName));
  EXPECT_EQ(f.port->take().find("Searching"), std::string::npos);
}

// The scan always examines record 1 first: with no records it shows the
// progress line for record 1 and ends, whatever the key would match.
TEST(SearchEmptyDatabase, ShowsTheProgressLineForRecordOneAndNoRecord) {
  for (const char* key : {"rock", " "}) {
    SCOPED_TRACE(key);
    AppFixture f;
    f.writeRecords({});
    f.port->type(std::string(key) + "\r\r");
    f.app.searchRecords(SearchKind::Album);
    const std::string sent = f.port->take();
    EXPECT_EQ(occurrences(sent, "Searching Record #: "), 1);
    EXPECT_NE(sent.find("\x1b[1;1f\x1b[1;34;40mSearching Record #:  1\x1b[0m"), std::string::npos);
    EXPECT_TRUE(shownNumbers(sent).empty());
    EXPECT_EQ(sent.find("Read Comments"), std::string::npos);
    EXPECT_GT(sent.find("End of Records."), sent.find("Searching Record #:  1"));
    EXPECT_FALSE(f.app.inRecordMenu());
  }
}

TEST(SearchPlainCaller, NoBannerForACallerWithoutAnsi) {
  AppFixture f(false);
  f.writeRecords(database());
  f.port->type("zzz\r\r");
  f.app.searchRecords(SearchKind::Artist);
  const std::string sent = f.port->take();
  EXPECT_EQ(sent.find('\xDB'), std::string::npos);
  EXPECT_EQ(sent.find("Search for Artist/Group Name"), 3u);  // after the form feed and its line end
}

// A record shown again for a second group of songs is listed line by line
// each time, as every record page of a caller without ANSI is.
TEST(SearchPlainCaller, ARecordShownAgainIsListedLineByLineAgain) {
  AppFixture f(false);
  f.writeRecords(database());
  f.port->type(
      "jump\r"
      "xx"
      "n"
      "\r");
  f.app.searchRecords(SearchKind::Song);
  const std::string sent = f.port->take();
  EXPECT_EQ(occurrences(sent, "Record #     : 2\r\nAlbum/Title  : Eighty-Four\r\nArtist/Group : Van Halen\r\n"), 4);
  EXPECT_EQ(occurrences(sent, " 2Eighty-FourVan Halen1984"), 0);
}

}  // namespace
}  // namespace vinylorn::testing
