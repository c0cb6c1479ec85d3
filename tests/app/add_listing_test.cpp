/*
 * Drives the add-listing dialogue of an App through a simulated port and checks both the text sent
 * to the caller and the bytes left in music.dat. Each test types its whole script ahead, runs
 * addListing to its end and then looks at the result. An empty reply closes the performer or song
 * section early, and the final save or trash answer is a single key without Enter. Expected fields
 * are padded with blanks, since records have a fixed width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

// The text must not be longer than width: the subtraction is unsigned and would wrap to a huge
// count, which std::string refuses with an exception.
std::string padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

// Replies typed one after another, each ended with Enter.
std::string lines(const std::vector<std::string>& replies) {
  std::string keys;
  for (const std::string& reply : replies) keys += reply + "\r";
  return keys;
}

struct AddListingTest : ::testing::Test {
  AppFixture f;
  // All keys are queued before addListing runs, so they must carry the dialogue to its end. take()
  // returns what the door sent.
  std::string add(const std::string& keys) {
    f.port->type(keys);
    f.app.addListing();
    return f.port->take();
  }
};

TEST_F(AddListingTest, ASavedListingIsAppendedWithTheRecordLayout) {
  std::vector<std::string> songs;
  for (int j = 1; j <= 12; ++j) songs.push_back("Song number " + std::to_string(j) + (j % 2 ? " in Mixed Case" : ""));
  // Genre and running time are longer than their fields on purpose: 15 characters keep
  // "Progressive Roc" and 5 keep "45:30". The empty last reply ends the performers after three.
  std::string keys = lines({"moonlight sessions", "The Quiet Ones", "1987", "Progressive Rock Fusion", "45:30x",
                            "Jonah Quist \\ Vocals", "mia lark \\ Bass", "Otto Vance \\ drums", ""});
  keys += lines(songs) + "\r" + "S";
  const std::string sent = add(keys);

  // The year is a little-endian 16-bit number: C3 07 is 0x07C3 = 1987. Title and artist keep their
  // case while performers are capitalised, and the seven unused performer fields are blanks.
  std::string expected = padded("moonlight sessions", 40) + padded("The Quiet Ones", 40) + std::string("\xC3\x07", 2) +
                         "Progressive Roc" + "45:30" + padded("JONAH QUIST \\ VOCALS", 30) +
                         padded("MIA LARK \\ BASS", 30) + padded("OTTO VANCE \\ DRUMS", 30) + std::string(7 * 30, ' ');
  for (int j = 1; j <= 12; ++j)
    expected += padded("SONG NUMBER " + std::to_string(j) + (j % 2 ? " IN MIXED CASE" : ""), 30);
  // Twelve songs leave eight blank fields; the last 16 bytes of a new record are zero. In all 40 +
  // 40 + 2 + 15 + 5 + 300 + 600 + 16 = 1018.
  expected += std::string(8 * 30, ' ') + std::string(16, '\0');
  ASSERT_EQ(expected.size(), 1018u);
  EXPECT_EQ(f.dir.read("music.dat"), expected);

  for (const char* text :
       {"Add New Listing to the Database...", "Online Databasse.",
        "Enter Album/Single/Media Title : ", "Enter Artist/Group : ", "Enter Year this Media was Released : ",
        "Enter Genre Type of this Media : ", "Enter Running Time of this Media : ",
        "Example, Jonah Quist \\ Vocals. Enter on Blank Line goes to next Section.",
        "Enter up to 20 Songs from the Media.", "rash this listing : "})
    EXPECT_NE(sent.find(text), std::string::npos) << text;
  EXPECT_NE(sent.find(" 4:"), std::string::npos);
  // Song 5 accounts for one " 5:", so first and last match coincide only if no performer prompt
  // added another.
  EXPECT_EQ(sent.find(" 5:"), sent.rfind(" 5:")) << "performer 5 was asked after the blank line";
}

// Performers and songs take code page 437's capitals, the letters without
// one stay as typed.
TEST_F(AddListingTest, PerformersAndSongsAreUpperCasedInCodePage437) {
  add(lines({"Voil\u00E0", "Mot\u00F6rhead", "1999", "Chanson", "3:10", "H\u00E9lno \\ vocals", "",
             "voil\u00E0 l'\u00E9t\u00E9", "Fr\u00F6hlich br\u00FBl\u00E9e jalape\u00F1o", ""}) +
      "S");
  const MusicRecord added = f.storedRecord(1);
  EXPECT_EQ(added.performers[0], padded("H\x90LNO \\ VOCALS", 30));
  EXPECT_EQ(added.songs[0], padded("VOIL\x85 L'\x90T\x90", 30));
  // The literal is split after \x90 because the E that follows would otherwise be read as a
  // further hex digit.
  EXPECT_EQ(added.songs[1], padded("FR\x99HLICH BR\x96L\x90"
                                   "E JALAPE\xA5O",
                                   30));
  EXPECT_EQ(added.title, padded("Voil\x85", 40));
}

TEST_F(AddListingTest, AListingGoesAfterTheLastRecordAndEnterAtTheEndSaves) {
  f.writeRecords({musicRecord("One", "A", 1990, "Rock"), musicRecord("Two", "B", 1991, "Pop")});
  // The two empty replies skip performers and songs; the lone Enter then answers the save
  // question.
  add(lines({"Three", "C", "2001", "Jazz", "3:10", "", ""}) + "\r");
  EXPECT_EQ(f.dir.read("music.dat").size(), 3 * 1018u);
  const MusicRecord added = f.storedRecord(3);
  EXPECT_EQ(added.title, padded("Three", 40));
  EXPECT_EQ(added.releaseYear, 2001);
  EXPECT_EQ(added.performers[0], std::string(30, ' '));
  EXPECT_EQ(added.ratingCount, 0);
  EXPECT_EQ(f.storedRecord(2).title, padded("Two", 40));
}

// neverAsked is a prompt that comes later than the abort point. The two trash cases have none,
// since by then every section has been passed.
TEST_F(AddListingTest, AbortAndTrashWriteNothing) {
  const struct {
    const char* name;
    std::string keys;
    const char* neverAsked;
  } cases[] = {
      {"/q at the title", lines({"/q"}), "Enter Artist/Group"},
      {"/Q at the year", lines({"T", "A", "/Q"}), "Enter Genre Type"},
      {"/Q at the fourth performer", lines({"T", "A", "1", "G", "1:00", "p1", "p2", "p3", "/Q"}), "Songs from"},
      {"/q at a song", lines({"T", "A", "1", "G", "1:00", "", "s1", "/q"}), "rash this listing"},
      {"T trashes", lines({"T", "A", "1", "G", "1:00", "", ""}) + "T", nullptr},
      {"t trashes", lines({"T", "A", "1", "G", "1:00", "", ""}) + "t", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sent = add(c.keys);
    EXPECT_FALSE(f.dir.exists("music.dat"));
    if (c.neverAsked) {
      EXPECT_EQ(sent.find(c.neverAsked), std::string::npos);
    }
    // Leftover input would mean the dialogue ended before it had read the whole script.
    EXPECT_TRUE(f.port->input.empty());
  }
}

// Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Numbers outside 16 bits and
// text without a number give 0, blanks between digits are skipped, and &H7C6 is read as hex, 1990.
TEST_F(AddListingTest, TheYearIsTheRoundedNumberOrZero) {
  const struct {
    const char* reply;
    std::int16_t year;
  } cases[] = {{"1987", 1987}, {"99999", 0}, {"-40000", 0}, {"1e9", 0},      {"abc", 0},      {"", 0},
               {"2.5", 2},     {"3.5", 4},   {"-12", -12},  {"&H7C6", 1990}, {"19 87", 1987}, {"32767", 32767}};
  // Every case appends one more record to the same music.dat, so k moves on with the cases.
  std::int32_t k = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    add(lines({"T", "A", c.reply, "G", "1:00", "", ""}) + "S");
    EXPECT_EQ(f.storedRecord(++k).releaseYear, c.year);
  }
}

TEST_F(AddListingTest, FullSectionsEndByThemselvesAndBlankRepliesAreEntries) {
  // Three blanks are a reply, not an empty line, so they fill performer 1 and the section goes on.
  // No Enter is needed after the tenth performer or twentieth song, and S directly answers the
  // save question.
  std::vector<std::string> replies = {"T", "A", "1", "G", "1:00", "   "};
  for (int i = 2; i <= 10; ++i) replies.push_back("p" + std::to_string(i));
  for (int j = 1; j <= 20; ++j) replies.push_back("s" + std::to_string(j));
  const std::string sent = add(lines(replies) + "S");
  const MusicRecord added = f.storedRecord(1);
  EXPECT_EQ(added.performers[0], std::string(30, ' '));
  EXPECT_EQ(added.performers[9], padded("P10", 30));
  EXPECT_EQ(added.songs[19], padded("S20", 30));
  EXPECT_EQ(sent.find("11:"), sent.rfind("11:")) << "an 11th performer was asked";
  EXPECT_EQ(sent.find("21:"), std::string::npos);
}

}  // namespace
}  // namespace vinylorn::testing
