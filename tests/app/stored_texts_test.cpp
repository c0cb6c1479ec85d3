// Texts in the data files that would act on a terminal (a window title, a
// screen clear, a bell, DEL): shown to callers and the sysop as plain text,
// and never stored by the door.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/text.h"
#include "records/comments.h"
#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

const std::string hostile = "\x1b]2;OWNED\x07\x1b[2J\x7f";
const std::string asText = " ]2;OWNED  [2J ";
const std::string asName = "?]2;OWNED??[2J?";

bool holdsControlCharacter(std::string_view text) { return std::any_of(text.begin(), text.end(), isControlCharacter); }

// What the caller was sent holds the door's own sequences only (its
// colours, positions and beeps): none opens a window title or deletes, and
// the stored texts ring no bell.
void expectNoHostileBytes(const std::string& sent) {
  EXPECT_EQ(sent.find("\x1b]"), std::string::npos);
  EXPECT_EQ(sent.find("OWNED\x07"), std::string::npos);
  EXPECT_EQ(sent.find('\x7f'), std::string::npos);
}

bool localScreenShows(const LocalScreen& screen, const std::string& text) {
  for (int row = 1; row <= LocalScreen::rows; ++row)
    if (screen.rowText(row).find(text) != std::string::npos) return true;
  return false;
}

struct StoredTextsTest : ::testing::Test {
  AppFixture f;
  StoredTextsTest() {
    MusicRecord record = musicRecord("Title" + hostile, hostile + "Artist", 1977, "Rock" + hostile);
    record.performers[0] = "PLAYER" + hostile;
    for (int j = 0; j < 5; ++j) record.songs[j] = "SONG" + hostile;
    f.writeRecords({record});
  }
};

TEST_F(StoredTextsTest, OldDataFilesAreShownAsPlainText) {
  CommentRecord comment;
  comment.authorName = "EVIL" + hostile;
  comment.musicRecordNumber = 1;
  comment.lines[0] = "line" + hostile;
  f.dir.write(comments::fileName, encodeCommentRecord(comment));
  f.dir.write("trivia.dat", "EVIL" + hostile + "\r\n 3" + hostile + "\r\n");

  f.port->type(
      "1\r"
      "x"
      "*"
      "\r"
      "\r"
      "x"
      "q");
  f.app.browseRecords();
  std::string sent = f.port->take();
  expectNoHostileBytes(sent);
  for (const std::string& shown : {"Title" + asText, asText + "Artist", "PLAYER" + asText, "SONG" + asText,
                                   "Comments by EVIL" + asName, "line" + asText})
    EXPECT_NE(sent.find(shown), std::string::npos) << shown;
  EXPECT_TRUE(localScreenShows(f.door->screen(), "SONG" + asText));

  f.port->type("N");
  f.app.playTrivia();
  sent = f.port->take();
  expectNoHostileBytes(sent);
  EXPECT_NE(sent.find("High Score is EVIL" + asName + " With a Score of  3" + asText), std::string::npos);
  EXPECT_TRUE(localScreenShows(f.door->screen(), "EVIL" + asName));
}

TEST_F(StoredTextsTest, EntriesAndTheHighScoreNameAreStoredAsPlainText) {
  f.door->caller.callerName = "EVIL" + hostile;
  // DEL is a character an entry takes; the sysop's keyboard types into the
  // caller's entries as well.
  const auto typeLocally = [this](const std::string& keys) {
    for (char key : keys) f.console.press(std::string(1, key));
  };
  typeLocally(
      "New\x7fTitle\r"
      "Art\x7fist\r"
      "1999\r"
      "Ge\x7fnre\r"
      "1:\x7f"
      "00\r"
      "PL\x7f"
      "AYER\r\r"
      "SO\x7fNG\r\r"
      "S");
  f.app.addListing();
  f.openRecord(2);
  typeLocally(
      "com\x7fment\r\r"
      "s");
  f.app.enterComment();
  f.port->type(
      "Y"
      "wrong\r"
      "N"
      "N"
      "\r");
  f.app.playTrivia();

  const MusicRecord listing = f.storedRecord(2);
  EXPECT_EQ(trimRight(listing.title), "New Title");
  for (const std::string* text :
       {&listing.artist, &listing.genre, &listing.runningTime, &listing.performers[0], &listing.songs[0]})
    EXPECT_FALSE(holdsControlCharacter(*text)) << *text;
  const CommentRecord stored = decodeCommentRecord(f.dir.read(comments::fileName));
  EXPECT_EQ(trimRight(stored.lines[0]), "com ment");
  EXPECT_EQ(f.dir.read("trivia.dat"), "EVIL" + asName + "\r\n 0\r\n");
}

}  // namespace
}  // namespace vinylorn::testing
