/*
 * Exercises entering, storing and reading comments through an App on a simulated port, together
 * with the 438-byte record they are kept in. Most tests go through the comment helper, which picks
 * the caller, opens a record, types the script and keeps the door's output in sent. The comment
 * file lasts for the whole test, so the order of the calls decides which stored record is first,
 * second and so on. Tests of pauses and timeouts hook the simulated clock instead, as their keys
 * must come at a given moment.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/little_endian.h"
#include "core/text.h"
#include "records/comments.h"
#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

struct CommentTest : ::testing::Test {
  AppFixture f;
  CommentTest() {
    f.writeRecords({musicRecord("First Album", "A", 1990, "Rock"), musicRecord("Second Album", "B", 1991, "Pop")});
  }
  // Returns enterComment's own result: true when the caller stays in the record menu, which
  // includes being refused for a second comment, and false when the comment is abandoned. Each
  // call overwrites sent.
  bool comment(std::int32_t k, const std::string& callerName, const std::string& keys) {
    f.door->caller.callerName = callerName;
    f.openRecord(k);
    f.port->type(keys);
    const bool stayed = f.app.enterComment();
    sent = f.port->take();
    return stayed;
  }
  // i counts from 0 in file order. A record is 30 bytes of name, 8 of record number and five lines
  // of 80: 30 + 8 + 400 = 438.
  CommentRecord stored(std::size_t i) {
    return decodeCommentRecord(f.dir.read(comments::fileName).substr(i * 438, 438));
  }
  std::string sent;
};

TEST_F(CommentTest, FiveLinesEndTheEntryAndSIsSave) {
  // The fifth line has its full 79 characters and no Enter: reaching the limit ends the entry, so
  // the s already answers the save question.
  ASSERT_TRUE(comment(2, "John Doe", "one\rtwo\rthree\rfour\r" + std::string(79, 'f') + "s"));
  EXPECT_NE(sent.find("Enter Comments.5 Lines Maximum.79 Characters Per Line.Enter On Blank Line Quits."),
            std::string::npos);
  EXPECT_NE(sent.find(std::string(80, '-')), std::string::npos);
  EXPECT_NE(sent.find(" 5:"), std::string::npos);
  EXPECT_EQ(sent.find(" 6:"), std::string::npos);
  EXPECT_NE(sent.find("ave message or "), std::string::npos);

  const std::string bytes = f.dir.read(comments::fileName);
  ASSERT_EQ(bytes.size(), 438u);
  EXPECT_EQ(bytes.substr(0, 30), "JOHN DOE" + std::string(22, ' '));
  // The record number is stored as an 8-byte floating-point value, right after the name.
  EXPECT_EQ(le::getDouble(bytes, 30), 2.0);
  EXPECT_EQ(bytes.substr(38, 80), "one" + std::string(77, ' '));
  EXPECT_EQ(bytes.substr(38 + 3 * 80, 80), "four" + std::string(76, ' '));
  EXPECT_EQ(bytes.substr(38 + 4 * 80, 80), std::string(79, 'f') + " ");
  EXPECT_TRUE(f.app.inRecordMenu());
}

// Typed on without Enter, a comment goes on at the next numbered line, and a
// word that does not fit its row moves there whole, on the screen and in the
// stored lines alike.
TEST_F(CommentTest, AWordThatDoesNotFitItsRowStartsTheNextLine) {
  const std::string text =
      "We played it at the club every night of the seventy nine shows of that tour and the crowd sang "
      "along with every word of the seventy nine songs until the lights came up and nobody wanted to go home";
  // The text is typed without any Enter. The first \r ends its last line, the second is the empty
  // line that closes the entry, and s saves.
  ASSERT_TRUE(comment(1, "Ann", text + "\r\rs"));
  std::string joined;
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string line = trimRight(stored(0).lines[i]);
    if (line.empty()) break;
    SCOPED_TRACE(line);
    EXPECT_LE(line.size(), 76u);
    // joined holds the text covered so far, with the blank dropped at each break, so the next line
    // has to be found at exactly that offset.
    EXPECT_EQ(text.find(line), joined.size()) << "a line does not start at a word";
    // The blank is put back except after the last piece, which is as long as what remains of the
    // text.
    joined += line + (line.size() < text.size() - joined.size() ? " " : "");
  }
  EXPECT_EQ(joined, text);
  for (int row = 3; row <= 5; ++row) {
    const std::string shown = f.door->screen().rowText(row);
    EXPECT_EQ(shown.substr(0, 3), " " + std::to_string(row - 2) + ":") << shown;
    const std::string line = trimRight(stored(0).lines[static_cast<std::size_t>(row - 3)]);
    EXPECT_EQ(trimRight(shown.substr(3)), line);
  }
}

TEST_F(CommentTest, AnEmptyLineEndsTheEntryAndTheRestStaysBlank) {
  // An empty first line does not cancel: the save question still comes, and S stores a comment of
  // five blank lines.
  ASSERT_TRUE(comment(1, "John Doe", "\rS"));
  const CommentRecord blank = stored(0);
  for (const std::string& line : blank.lines) EXPECT_EQ(line, std::string(80, ' '));

  ASSERT_TRUE(comment(2, "John Doe", "only\r\rs"));
  EXPECT_EQ(stored(1).lines[0], "only" + std::string(76, ' '));
  EXPECT_EQ(stored(1).lines[1], std::string(80, ' '));
}

TEST_F(CommentTest, AnyOtherAnswerAbandonsAndLeavesTheRecordMenu) {
  // Enter abandons here, while in the add-listing dialogue it saves. Only s or S stores a comment.
  for (const char* answer : {"a", "\r", "x"}) {
    SCOPED_TRACE(answer);
    EXPECT_FALSE(comment(1, "John Doe", std::string("words\r\r") + answer));
    EXPECT_FALSE(f.app.inRecordMenu());
    EXPECT_EQ(f.dir.read(comments::fileName), "");
  }
}

TEST_F(CommentTest, AbandoningInTheViewerGoesBackToTheMenu) {
  f.port->type("1\rxcwords\r\rx");
  f.app.browseRecords();
  EXPECT_FALSE(f.app.inRecordMenu());
  EXPECT_EQ(f.dir.read(comments::fileName), "");
  EXPECT_EQ(shownNumbers(f.port->take()), (std::vector<int>{1, 1}));
}

TEST_F(CommentTest, ALineThatTimesOutIsStoredAsMinusOne) {
  f.door->caller.callerName = "Slow Typist";
  f.openRecord(1);
  f.clock.onAdvance = [this] {
    if (f.port->sent.find(" 2:") != std::string::npos && f.port->input.empty()) f.port->type("\rs");
  };
  ASSERT_TRUE(f.app.enterComment());
  f.clock.onAdvance = nullptr;
  EXPECT_EQ(stored(0).lines[0], "-1" + std::string(78, ' '));
  EXPECT_EQ(stored(0).lines[1], std::string(80, ' '));
}

TEST_F(CommentTest, OneCommentPerCallerAndRecordWhateverTheCase) {
  ASSERT_TRUE(comment(1, "John Doe", "first\r\rs"));
  ASSERT_TRUE(comment(1, "JOHN DOE", "\r"));
  EXPECT_NE(sent.find("You've Already Commented on this Album."), std::string::npos);
  EXPECT_EQ(sent.find("Enter Comments."), std::string::npos);

  // Names are cut to 30 characters before they are compared. Both long names share BARTHOLOMEW
  // FITZGERALD-WINTHRO, so the second counts as the same caller and is refused.
  const std::string longName = "Bartholomew Fitzgerald-Winthrop the Third";
  ASSERT_TRUE(comment(1, longName, "\rs"));
  EXPECT_EQ(stored(1).authorName, "BARTHOLOMEW FITZGERALD-WINTHRO");
  ASSERT_TRUE(comment(1, "bartholomew fitzgerald-winthrop junior", "\r"));
  EXPECT_NE(sent.find("You've Already Commented on this Album."), std::string::npos);
  ASSERT_TRUE(comment(2, "John Doe", "second\r\rs"));
  // Three comments were stored: John's on record 1, the long name's on record 1 and John's on
  // record 2. The two refusals added nothing.
  EXPECT_EQ(f.dir.read(comments::fileName).size(), 3 * 438u);
}

TEST_F(CommentTest, CommentsAreReadOldestFirstEachOnItsOwnScreen) {
  comment(1, "Ann", "from ann\r\rs");
  comment(2, "Bob", "bob on two\r\rs");
  comment(1, "Cy", "from cy\r~yellow~\r\rs");

  f.openRecord(1);
  // One Enter for each of the two comments of record 1 and one for the closing screen, which also
  // makes the three screen clears counted below.
  f.port->type("\r\r\r");
  f.app.readComments();
  const std::string out = f.port->take();
  const std::string heading = "Comments by ";
  // The reset code directly after the title shows that its fill blanks were not sent.
  const std::size_t ann = out.find(heading + "ANN for the Album First Album\x1b[0m");
  const std::size_t cy = out.find(heading + "CY for the Album");
  ASSERT_NE(ann, std::string::npos);
  ASSERT_NE(cy, std::string::npos);
  EXPECT_LT(ann, cy);
  EXPECT_LT(out.find("from ann"), cy);
  EXPECT_EQ(out.find("bob on two"), std::string::npos);
  EXPECT_EQ(out.find("~yellow~"), std::string::npos);  // colour codes act
  EXPECT_EQ(occurrences(out, "\x1b[2J"), 3);
  EXPECT_GT(out.find("End of Comments."), cy);
}

// The heading fits the 80 columns: the fields' fill blanks are dropped, and
// the longest name and title take a row each.
TEST_F(CommentTest, TheHeadingFitsEightyColumns) {
  const std::string longName(30, 'N');
  // The fixed words take 15 + 15 columns. The first case needs 15 + 12 + 15 + 22 = 64 and stays on
  // one row; the longest needs 15 + 30 + 15 + 40 = 100 and has to break before "for the Album".
  const std::string longTitle(40, 'T');
  const struct {
    std::string name;
    std::string title;
    std::vector<std::string> rows;
  } cases[] = {
      {"Grace Hopper",
       "What a Wonderful World",
       {"\xFA\xFE Comments by GRACE HOPPER for the Album What a Wonderful World", ""}},
      {longName, longTitle, {"\xFA\xFE Comments by " + longName, "   for the Album " + longTitle}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture for each case, so that the first case's comment does not show up in the
    // second.
    AppFixture g;
    g.writeRecords({musicRecord(c.title, "Louis Armstrong", 1967, "Jazz")});
    g.door->caller.callerName = c.name;
    g.openRecord(1);
    g.port->type("fine\r\rs");
    ASSERT_TRUE(g.app.enterComment());
    // The comment's screen as it stands at its pause.
    std::vector<std::string> shown;
    // Empty input means the door is waiting at the comment's pause, so the rows are complete. They
    // are taken once only; the two Enters then pass this pause and the closing one.
    g.clock.onAdvance = [&] {
      if (!shown.empty() || !g.port->input.empty()) return;
      for (std::size_t r = 0; r < c.rows.size(); ++r)
        shown.push_back(trimRight(g.door->screen().rowText(static_cast<int>(r) + 1)));
      g.port->type("\r\r");
    };
    g.app.readComments();
    // The hook refers to locals of this loop pass and must not outlive them.
    g.clock.onAdvance = nullptr;
    EXPECT_EQ(shown, c.rows);
  }
}

TEST_F(CommentTest, ARecordWithoutCommentsShowsOnlyTheEnd) {
  // The comment on record 2 makes sure the file is not empty, so record 1's comments are missing
  // because they are filtered, not because there is nothing to read.
  comment(2, "Bob", "bob on two\r\rs");
  f.openRecord(1);
  f.port->type("\r");
  f.app.readComments();
  const std::string out = f.port->take();
  EXPECT_EQ(occurrences(out, "\x1b[2J"), 1);
  EXPECT_EQ(out.find("Comments by"), std::string::npos);
  EXPECT_NE(out.find("End of Comments."), std::string::npos);
}

TEST(CommentCodec, FieldsSitAtTheirOffsets) {
  CommentRecord record;
  record.authorName = "ANN";
  record.musicRecordNumber = 7;
  record.lines[2] = "middle";
  const std::string bytes = encodeCommentRecord(record);
  ASSERT_EQ(bytes.size(), 438u);
  EXPECT_EQ(bytes.substr(0, 30), "ANN" + std::string(27, ' '));
  // 7.0 as a little-endian double. The length is given because the leading zero bytes would
  // otherwise end the string at once.
  EXPECT_EQ(bytes.substr(30, 8), std::string("\0\0\0\0\0\0\x1c\x40", 8));
  EXPECT_EQ(bytes.substr(38, 160), std::string(160, ' '));
  // lines[2] starts at 38 + 2 * 80 = 198. Decoding keeps the fill blanks, so callers trim where
  // they need the bare text.
  EXPECT_EQ(bytes.substr(198, 80), "middle" + std::string(74, ' '));
  EXPECT_EQ(decodeCommentRecord(bytes).lines[2], "middle" + std::string(74, ' '));
}

}  // namespace
}  // namespace vinylorn::testing
