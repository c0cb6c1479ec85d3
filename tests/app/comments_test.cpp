/*
 * Tests writing and reading comments on albums, from keystrokes down to the stored bytes. The
 * fixture writes two music records, and comment() opens one of them as the given caller before
 * running the entry dialogue. What was sent is kept in sent, while the stored records are read
 * back from the comments file. The last test checks the record codec alone, without a door.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/little_endian.h"
#include "records/comments.h"
#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

struct CommentTest : ::testing::Test {
  AppFixture f;
  CommentTest() {
    f.writeRecords({musicRecord("First Album", "A", 1990, "Rock"), musicRecord("Second Album", "B", 1991, "Pop")});
  }
  // Returns what enterComment returned: true to stay in the record menu, false once the entry was
  // abandoned. The record is opened anew on each call, because abandoning closes music.dat.
  bool comment(std::int32_t k, const std::string& callerName, const std::string& keys) {
    f.door->caller.callerName = callerName;
    f.openRecord(k);
    f.port->type(keys);
    const bool stayed = f.app.enterComment();
    sent = f.port->take();
    return stayed;
  }
  // Counts from 0 in file order. A record is 30 bytes of name, 8 of record number and 5 lines of
  // 80, which makes 438.
  CommentRecord stored(std::size_t i) {
    return decodeCommentRecord(f.dir.read(comments::fileName).substr(i * 438, 438));
  }
  std::string sent;
};

TEST_F(CommentTest, FiveLinesEndTheEntryAndSIsSave) {
  // No Enter follows the 79 letters: the full fifth line ends by itself, and the "s" is then read
  // as the answer to the save question.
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
  // The album's record number is stored as an 8-byte double, right after the name.
  EXPECT_EQ(le::getDouble(bytes, 30), 2.0);
  EXPECT_EQ(bytes.substr(38, 80), "one" + std::string(77, ' '));
  EXPECT_EQ(bytes.substr(38 + 3 * 80, 80), "four" + std::string(76, ' '));
  // A line holds at most 79 typed characters in an 80-byte field, so one blank is left even when
  // it is full.
  EXPECT_EQ(bytes.substr(38 + 4 * 80, 80), std::string(79, 'f') + " ");
  EXPECT_TRUE(f.app.musicFile.has_value());
}

TEST_F(CommentTest, AnEmptyLineEndsTheEntryAndTheRestStaysBlank) {
  ASSERT_TRUE(comment(1, "John Doe", "\rS"));
  const CommentRecord blank = stored(0);
  for (const std::string& line : blank.lines) EXPECT_EQ(line, std::string(80, ' '));

  // The file already holds the blank comment from above, so this one is record 1.
  ASSERT_TRUE(comment(2, "John Doe", "only\r\rs"));
  EXPECT_EQ(stored(1).lines[0], "only" + std::string(76, ' '));
  EXPECT_EQ(stored(1).lines[1], std::string(80, ' '));
}

TEST_F(CommentTest, AnyOtherAnswerAbandonsAndLeavesTheRecordMenu) {
  for (const char* answer : {"a", "\r", "x"}) {
    SCOPED_TRACE(answer);
    // The words typed before the answer must not reach the file, and music.dat must be closed
    // again.
    EXPECT_FALSE(comment(1, "John Doe", std::string("words\r\r") + answer));
    EXPECT_FALSE(f.app.musicFile.has_value());
    EXPECT_EQ(f.dir.read(comments::fileName), "");
  }
}

TEST_F(CommentTest, AbandoningInTheViewerGoesBackToTheMenu) {
  // The last x is the answer that abandons the comment; browseRecords must then return by itself
  // with the file closed.
  f.port->type("1\rxcwords\r\rx");
  f.app.browseRecords();
  EXPECT_FALSE(f.app.musicFile.has_value());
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
  // The Enter answers the notice, not a comment line. The result is still true, so a refused
  // caller stays in the menu.
  ASSERT_TRUE(comment(1, "JOHN DOE", "\r"));
  EXPECT_NE(sent.find("You've Already Commented on this Album."), std::string::npos);
  EXPECT_EQ(sent.find("Enter Comments."), std::string::npos);

  const std::string longName = "Bartholomew Fitzgerald-Winthrop the Third";
  ASSERT_TRUE(comment(1, longName, "\rs"));
  // The name is cut to its 30-byte field, and the duplicate check works on that cut form. The
  // "junior" name below shares those 30 characters and so counts as the same caller.
  EXPECT_EQ(stored(1).authorName, "BARTHOLOMEW FITZGERALD-WINTHRO");
  ASSERT_TRUE(comment(1, "bartholomew fitzgerald-winthrop junior", "\r"));
  EXPECT_NE(sent.find("You've Already Commented on this Album."), std::string::npos);
  ASSERT_TRUE(comment(2, "John Doe", "second\r\rs"));
  EXPECT_EQ(f.dir.read(comments::fileName).size(), 3 * 438u);
}

TEST_F(CommentTest, CommentsAreReadOldestFirstEachOnItsOwnScreen) {
  comment(1, "Ann", "from ann\r\rs");
  comment(2, "Bob", "bob on two\r\rs");
  comment(1, "Cy", "from cy\r~yellow~\r\rs");

  f.openRecord(1);
  // One Enter for each of the two comments on record 1 and one for the closing screen, matching
  // the three screen clears counted below.
  f.port->type("\r\r\r");
  f.app.readComments();
  const std::string out = f.port->take();
  const std::string heading = "Comments by ";
  // Name and title are shown at full field width: ANN and 27 blanks make 30, First Album and 29
  // blanks make 40.
  const std::size_t ann = out.find(heading + "ANN" + std::string(27, ' ') + " for the Album First Album" +
                                   std::string(29, ' '));
  const std::size_t cy = out.find(heading + "CY" + std::string(28, ' '));
  ASSERT_NE(ann, std::string::npos);
  ASSERT_NE(cy, std::string::npos);
  EXPECT_LT(ann, cy);
  EXPECT_LT(out.find("from ann"), cy);
  EXPECT_EQ(out.find("bob on two"), std::string::npos);
  EXPECT_EQ(out.find("~yellow~"), std::string::npos);  // colour codes act
  EXPECT_EQ(occurrences(out, "\x1b[2J"), 3);
  EXPECT_GT(out.find("End of Comments."), cy);
}

TEST_F(CommentTest, ARecordWithoutCommentsShowsOnlyTheEnd) {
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
  // The double 7.0 is 0x401C000000000000, so in little-endian order its two non-zero bytes come
  // last.
  EXPECT_EQ(bytes.substr(30, 8), std::string("\0\0\0\0\0\0\x1c\x40", 8));
  EXPECT_EQ(bytes.substr(38, 160), std::string(160, ' '));
  EXPECT_EQ(bytes.substr(198, 80), "middle" + std::string(74, ' '));
  EXPECT_EQ(decodeCommentRecord(bytes).lines[2], "middle" + std::string(74, ' '));
}

}  // namespace
}  // namespace vinylorn::testing
