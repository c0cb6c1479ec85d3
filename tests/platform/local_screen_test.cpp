/*
 * Feeds byte streams and direct calls to a text screen of 25 rows by 80 columns and checks the
 * characters, colours, cursor and scrolling window that result. The stream tests go through write
 * and compare against values worked out by hand. The block tests have no such values: they run the
 * same input through write on one screen and writeEachByte on another and demand equal results.
 * The direct tests use the setters, print and putCell. Each case starts from a fresh screen, while
 * within a case the cursor, colour and any half-read sequence carry over from one write to the
 * next.
 */
#include "platform/local_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace vinylorn {
namespace {

// A blank row gives an empty string: find_last_not_of returns npos, adding 1 wraps it to 0, and
// erase(0) removes everything. A space at the end of the written text is lost too, so cases can't
// check for one here.
std::string trimmedRow(const LocalScreen& screen, int row) {
  std::string text = screen.rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Bytes in, rows and cursor out. Rows not listed must be blank unless
// `otherRowsBlank` is false.
struct StreamCase {
  const char* name;
  // The window always starts at row 1 in these cases. With 25 it covers the whole screen, with 23
  // rows 24 and 25 lie outside and must neither scroll nor be cleared.
  int windowBottom;
  // Each string is a write call of its own, so a sequence cut between two strings tests that the
  // parser keeps its place.
  std::vector<std::string> writes;
  // Row numbers count from 1, and the text is compared without its trailing blanks.
  std::vector<std::pair<int, std::string>> rows;
  int cursorRow;
  int cursorColumn;
  bool otherRowsBlank = true;
};

// Exactly one full row. It must stay above streamCases, which reads it while being initialised;
// objects in one source file are initialised in the order they are defined.
const std::string eighty(80, 'x');

// Expected cursors are the position after the last byte. For the moves with defaults: from 10,10
// three down gives row 13, two right column 12, then a missing count means 1, so up and left end
// at 12,11. In the scroll case the LF on row 23 drops "first", moves "second" to row 1 and "last"
// to row 22, and keeps column 5, since LF alone doesn't return to column 1.
const StreamCase streamCases[] = {
    {"plain text", 25, {"Hello"}, {{1, "Hello"}}, 1, 6},
    {"CR and LF", 25, {"ab\r\ncd"}, {{1, "ab"}, {2, "cd"}}, 2, 3},
    {"LF keeps the column", 25, {"ab\ncd"}, {{1, "ab"}, {2, "  cd"}}, 2, 5},
    {"80 characters wrap at once", 25, {eighty}, {{1, eighty}}, 2, 1},
    {"the 81st character starts row 2", 25, {eighty + "y"}, {{1, eighty}, {2, "y"}}, 2, 2},
    {"backspace moves left without erasing", 25, {"abc\b\bX"}, {{1, "aXc"}}, 1, 3},
    {"backspace stops at column 1", 25, {"\b\bX"}, {{1, "X"}}, 1, 2},
    {"tab fills to the next stop", 25, {"a\tb"}, {{1, "a       b"}}, 1, 10},
    {"bell shows nothing", 25, {"a\ab"}, {{1, "ab"}}, 1, 3},
    {"position H", 25, {"\x1b[5;10Hx"}, {{5, "         x"}}, 5, 11},
    {"position f with a missing row", 25, {"\x1b[3;3H\x1b[;5fx"}, {{1, "    x"}}, 1, 6},
    {"position without parameters homes", 25, {"\x1b[9;9H\x1b[Hx"}, {{1, "x"}}, 1, 2},
    {"position is clamped to the screen", 25, {"\x1b[99;99H"}, {}, 25, 80},
    {"cursor moves with defaults", 25, {"\x1b[10;10H\x1b[3B\x1b[2C\x1b[A\x1b[D"}, {}, 12, 11},
    {"cursor moves stop at the edges", 25, {"\x1b[2;2H\x1b[9A\x1b[9D"}, {}, 1, 1},
    {"2J clears and homes", 25, {"\x1b[10;10Habc\x1b[2Jz"}, {{1, "z"}}, 1, 2},
    {"2J clears only the window", 23, {"\x1b[24;1Hstatus\x1b[5;1Htext\x1b[2J"}, {{24, "status"}}, 1, 1},
    {"J without 2 is ignored", 25, {"ab\x1b[Jc"}, {{1, "abc"}}, 1, 4},
    {"K clears to the end of the line", 25, {"abcdef\x1b[1;3H\x1b[K"}, {{1, "ab"}}, 1, 3},
    {"s and u save and restore", 25, {"\x1b[5;5H\x1b[s\x1b[1;1Hx\x1b[uy"}, {{1, "x"}, {5, "    y"}}, 5, 6},
    {"sequence split across writes", 25, {"\x1b", "[2", ";3", "Hx"}, {{2, "  x"}}, 2, 4},
    {"unknown and private sequences are ignored", 25, {"a\x1b[?25lb\x1b[6nc\x1b[=7hd\x1b[1 qe"}, {{1, "abcde"}}, 1, 6},
    {"overlong sequence is ignored", 25, {"\x1b[5;5H\x1b[" + std::string(40, '1') + "Hx"}, {{5, "    x"}}, 5, 6},
    {"ESC without [ is dropped", 25, {"a\x1bxb"}, {{1, "axb"}}, 1, 4},
    {"a control byte ends a sequence", 25, {"ab\x1b[1\rX"}, {{1, "Xb"}}, 1, 2},
    {"scroll inside rows 1..23 leaves 24 and 25",
     23,
     {"\x1b[24;1Hrow24\x1b[25;1Hrow25\x1b[1;1Hfirst\r\nsecond\x1b[23;1Hlast\n"},
     {{1, "second"}, {22, "last"}, {24, "row24"}, {25, "row25"}},
     23,
     5},
    {"wrap at the window's bottom scrolls", 23, {"\x1b[23;1H" + eighty}, {{22, eighty}}, 23, 1},
    {"scroll of the whole screen", 25, {"top\x1b[25;1Hbottom\r\n"}, {{24, "bottom"}}, 25, 1},
    {"LF below the window stays on row 25", 23, {"\x1b[25;1Hend\n"}, {{25, "end"}}, 25, 4},
};

TEST(LocalScreenStream, BytesGiveRowsAndCursor) {
  for (const auto& c : streamCases) {
    SCOPED_TRACE(c.name);
    LocalScreen screen;
    screen.setWindow(1, c.windowBottom);
    for (const auto& bytes : c.writes) screen.write(bytes);
    for (int row = 1; row <= LocalScreen::rows; ++row) {
      // Every row is visited, not just the listed ones, so text that lands on a wrong row fails
      // the case as well.
      auto expected = std::find_if(c.rows.begin(), c.rows.end(), [row](const auto& r) { return r.first == row; });
      if (expected != c.rows.end()) {
        EXPECT_EQ(trimmedRow(screen, row), expected->second) << "row " << row;
      } else if (c.otherRowsBlank) {
        EXPECT_EQ(trimmedRow(screen, row), "") << "row " << row;
      }
    }
    EXPECT_EQ(screen.cursorRow(), c.cursorRow);
    EXPECT_EQ(screen.cursorColumn(), c.cursorColumn);
  }
}

// An attribute holds the foreground in its low three bits, bright in 0x08, the background in 0x70
// and blink in 0x80. The colour numbers of the sequences have red and blue swapped against these
// bits: 31 gives 4 and 44 gives 0x10. So 1;33;44 is 8 + 6 + 0x10 = 0x1E. Reverse (7) swaps just
// the two colours and leaves bright alone: 1;34;47 is 0x79 and becomes 0x1F. An empty parameter
// counts as 0, a reset.
TEST(LocalScreenStream, AttributesOfRenditions) {
  struct Case {
    const char* bytes;
    std::uint8_t attribute;
  };
  const Case cases[] = {
      {"", 0x07},
      {"\x1b[1;33;44m", 0x1E},
      {"\x1b[0;30;47m", 0x70},
      {"\x1b[5;31;40m", 0x84},
      {"\x1b[1;31;40m\x1b[5;31;40m", 0x8C},
      {"\x1b[1;37;44m\x1b[m", 0x07},
      {"\x1b[1;35;42m\x1b[0m", 0x07},
      {"\x1b[7m", 0x70},
      {"\x1b[1;34;47;7m", 0x1F},
      {"\x1b[36m\x1b[1m", 0x0B},
      {"\x1b[4;8;39m", 0x07},
      {"\x1b[;1;32m", 0x0A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    LocalScreen screen;
    screen.write(c.bytes);
    // Written after the sequence so that the attribute is checked twice: as the screen's current
    // one and as the one stored with a character.
    screen.write("A");
    EXPECT_EQ(screen.attribute(), c.attribute);
    // A cell is 16 bits, the attribute in the high byte and the character in the low one.
    EXPECT_EQ(screen.cell(1, 1), ('A' | (c.attribute << 8))) << std::hex << screen.cell(1, 1);
  }
}

TEST(LocalScreenStream, SplitColourSequenceCompletesOnTheNextWrite) {
  LocalScreen screen;
  // The cut falls inside the number 33, so the digit read so far has to survive as well: 3 and 3
  // must join to 33, which gives yellow.
  screen.write("\x1b[1;3");
  screen.write("3;44mA");
  EXPECT_EQ(screen.cell(1, 1), 0x1E00 | 'A');
}

TEST(LocalScreenStream, ClearsAndScrollsUseTheCurrentAttribute) {
  LocalScreen screen;
  screen.setWindow(1, 23);
  // S goes to row 24 in 0x70, below the window. The colour is then 0x17, and 2J fills rows 1 to 23
  // with blanks of that colour, 0x1720.
  screen.write("\x1b[24;1H\x1b[0;30;47mS\x1b[0;37;44m\x1b[2J");
  EXPECT_EQ(screen.cell(10, 40), 0x1720);
  EXPECT_EQ(screen.cell(24, 1), 0x7000 | 'S');
  // 41 changes the background alone, so 0x17 becomes 0x47. K clears from the cursor's own column,
  // 5, to 80, and column 4 keeps its old colour.
  screen.write("\x1b[41m\x1b[1;5H\x1b[K");
  EXPECT_EQ(screen.cell(1, 4), 0x1720);
  EXPECT_EQ(screen.cell(1, 5), 0x4720);
  EXPECT_EQ(screen.cell(1, 80), 0x4720);
  // LF on the window's last row scrolls: the new row 23 takes the current 0x47, and row 22 now
  // shows what row 23 held before.
  screen.write("\x1b[23;1H\n");
  EXPECT_EQ(screen.cell(23, 1), 0x4720);
  EXPECT_EQ(screen.cell(22, 1), 0x1720);
}

TEST(LocalScreenStream, EveryOtherByteIsAGlyph) {
  LocalScreen screen;
  // The length is given because the first byte is NUL, which would otherwise end the string at
  // once.
  screen.write(std::string("\x00\x01\x0c\x1a\x7f\xdb\xfe", 7));
  // Unsigned, since a plain char may be signed and 0xDB would then turn negative and set the high
  // byte in the comparison.
  const unsigned char expected[] = {0x00, 0x01, 0x0C, 0x1A, 0x7F, 0xDB, 0xFE};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(screen.cell(1, i + 1), 0x0700 | expected[i]) << i;
  EXPECT_EQ(screen.cursorColumn(), 8);
}

// write draws runs of text at once and skips text that the rest of a block
// scrolls away; writeEachByte is the console's own byte-by-byte reading.
// Each case is written both ways and must leave the same screen.
std::string colourLine(int n) {
  // The reset stands before the CR LF, so a row scrolled in by this line is blank in 0x07. The
  // number makes each row distinct, so a row that is off by one shows up.
  return "\x1b[1;33;40m\xDB\xDB\xB2\xB1 \x1b[0;36;40mline " + std::to_string(n) +
         " \x1b[1;37;44m charts \x1b[0m\xC4\xC4\xFE\r\n";
}

// Numbers run from first to first + count - 1; a later block passes a higher first so that its
// rows differ from those of the block before.
std::string colourLines(int count, int first = 1) {
  std::string text;
  for (int n = first; n < first + count; ++n) text += colourLine(n);
  return text;
}

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// One start state and the blocks that follow it. Where a block ends matters: whatever is pending
// there, such as a colour, half a sequence or a CR, has to reach the next block.
struct BlocksCase {
  const char* name;
  int windowTop;
  int windowBottom;
  std::string before;  // written to both, one byte at a time
  std::vector<std::string> blocks;
};

// Fills the two rows below a window of 1 to 23 in 0x70, then goes home and resets the colour, so
// the blocks after it start at 1,1 in 0x07.
const std::string status = "\x1b[24;1H\x1b[0;30;47mstatus row 24\x1b[25;1Hstatus row 25\x1b[1;1H\x1b[0m";

// The line counts are mostly well above the 25 rows, so that much of a block scrolls away. A line
// of 80 glyphs takes two rows, because it wraps before its own CR LF moves down again.
const BlocksCase blocksCases[] = {
    {"lines of colour and text fill the whole screen", 1, 25, "", {colourLines(200)}},
    {"the same lines on rows 1-23 leave the status rows", 1, 23, status, {colourLines(200)}},
    {"text starting on a status row below the window", 1, 23, status + "\x1b[24;20H", {colourLines(200)}},
    {"text starting above the window", 3, 25, "\x1b[1;1H", {colourLines(200)}},
    {"a window of one row", 10, 10, "\x1b[10;1H", {colourLines(50)}},
    {"a little more than a screenful from the top row of a blue screen",
     1,
     25,
     "\x1b[44m\x1b[2J\x1b[0m",
     {colourLines(30)}},
    {"a little more than a screenful from the middle of a blue screen",
     1,
     23,
     status + "\x1b[44m\x1b[2J\x1b[0m\x1b[12;1H",
     {colourLines(26)}},
    {"lines of exactly 80 glyphs wrap before their CR LF", 1, 25, "", {repeated(std::string(80, 'w') + "\r\n", 90)}},
    {"lines of 79 and 81 glyphs",
     1,
     25,
     "",
     {repeated(std::string(79, 'a') + "\r\n" + std::string(81, 'b') + "\r\n", 60)}},
    {"a last line that wraps without a line end", 1, 25, "", {colourLines(60) + std::string(200, 'z')}},
    {"a block ending inside a colour sequence",
     1,
     25,
     "",
     {colourLines(80) + "\x1b[1;3", "3;44mafter" + colourLines(3)}},
    {"a block ending on a lone ESC", 1, 25, "", {colourLines(80) + "\x1b", "[5;5Hx"}},
    {"a cursor move after the skipped lines", 1, 25, "", {colourLines(80) + "\x1b[5;10Hmark" + colourLines(2)}},
    {"a cursor move, then more lines to skip",
     1,
     25,
     "",
     {colourLines(80) + "\x1b[3;3Hmoved\r\n" + colourLines(80, 100)}},
    {"save before the lines, restore after them", 1, 25, "\x1b[7;7H\x1b[s", {colourLines(90) + "\x1b[uX"}},
    {"save inside the lines", 1, 25, "", {colourLines(40) + "\x1b[s" + colourLines(40) + "\x1b[uX"}},
    {"a screen clear among the lines", 1, 23, status, {colourLines(70) + "\x1b[2J" + colourLines(70)}},
    {"scrolled-in rows take the colour of their line feed",
     1,
     25,
     "",
     {repeated("\x1b[0;37;44mtext\x1b[41m\r\n", 60) + "\x1b[42m\r\n\r\n"}},
    {"colours that build up without a reset", 1, 25, "", {repeated("\x1b[1mA\x1b[5mB\x1b[7mC\x1b[32mD\r\n", 70)}},
    {"colour reset by an empty sequence", 1, 25, "\x1b[1;5;44m", {repeated("x\x1b[mx\x1b[1;31m\r\n", 70)}},
    {"lines ending in LF alone", 1, 25, "", {repeated("\x1b[33mno carriage return\n", 80)}},
    {"tabs, backspaces, line clears and cursor steps among the lines",
     1,
     25,
     "",
     {repeated("a\tb\b\bc\x1b[5Cd\x1b[2De\x1b[K\x1b[99C\x1b[99Df\r\n", 70)}},
    {"broken, overlong and ignored sequences among the lines",
     1,
     25,
     "",
     {repeated("a\x1b[1\rb\x1bxc\x1b[" + std::string(40, '1') + "m\x1b[?25ld\x1b[2;2 He\x1b[1:2H\r\n", 70)}},
    {"glyphs of control codes and bell among the lines",
     1,
     25,
     "",
     {repeated(std::string("\x01\x00\x0c\x7f\x07\xff", 6) + "\r\n", 70)}},
    {"screenfuls in blocks, each scrolling the last away",
     1,
     25,
     "",
     {colourLines(60), colourLines(60, 61), colourLines(3, 121), colourLines(60, 124) + "\x1b[1;1Htop"}},
    {"screenfuls in blocks, a block ending inside a sequence",
     1,
     23,
     status,
     {colourLines(60) + "\x1b[1;3", "3;44m" + colourLines(60, 61) + "\x1b", "[s" + colourLines(50, 121) + "\x1b[u!"}},
    {"a screenful's colours, left undrawn, carried into the next block that scrolls it away",
     1,
     25,
     "",
     {colourLines(60) + "\x1b[5;44m", repeated("\x1b[1;33mno reset\r\n", 40), repeated("\x1b[32mx\r\n", 30)}},
    {"a block ending on a CR, the next starting with its LF",
     1,
     23,
     status,
     {colourLines(60) + "\r", "\n" + colourLines(60)}},
    {"the same lines in pieces of every size",
     1,
     25,
     "",
     {colourLines(30).substr(0, 1), colourLines(30).substr(1, 700), colourLines(30).substr(701), colourLines(60, 31)}},
};

// Dumps the state as text for a failure message. Each cell is four hex digits, so the cell at
// column c starts at offset 4 * (c - 1) of its row's line.
std::string describe(const LocalScreen& screen) {
  std::string text;
  char line[64];
  std::snprintf(line, sizeof line, "cursor %d,%d attribute %02x window %d-%d\n", screen.cursorRow(),
                screen.cursorColumn(), screen.attribute(), screen.windowTop(), screen.windowBottom());
  text += line;
  for (int row = 1; row <= LocalScreen::rows; ++row) {
    for (int column = 1; column <= LocalScreen::columns; ++column) {
      std::snprintf(line, sizeof line, "%04x", screen.cell(row, column));
      text += line;
    }
    text += "\n";
  }
  return text;
}

// Compared after every block, and only after the last, since looking at the
// screen draws what a write left undrawn.
TEST(LocalScreenBlocks, WriteLeavesWhatEachByteLeaves) {
  for (const bool afterEveryBlock : {true, false}) {
    for (const auto& c : blocksCases) {
      SCOPED_TRACE(std::string(c.name) + (afterEveryBlock ? ", after every block" : ", after the last block"));
      LocalScreen fast;
      LocalScreen reference;
      for (LocalScreen* screen : {&fast, &reference}) {
        screen->setWindow(c.windowTop, c.windowBottom);
        // Both screens get the start state through the same path, so a difference found later
        // comes from the blocks.
        screen->writeEachByte(c.before);
      }
      for (std::size_t i = 0; i < c.blocks.size(); ++i) {
        SCOPED_TRACE("block " + std::to_string(i + 1));
        const auto fastBefore = fast.generation();
        const auto referenceBefore = reference.generation();
        fast.write(c.blocks[i]);
        reference.writeEachByte(c.blocks[i]);
        // A change shows in the generation; drawing what a write left undrawn may count once more.
        if (reference.generation() > referenceBefore) {
          EXPECT_GT(fast.generation(), fastBefore);
        }
        // In the second pass the intermediate blocks go unchecked, so undrawn output piles up
        // across them.
        if (!afterEveryBlock && i + 1 < c.blocks.size()) continue;
        // Stops the whole test at the first mismatch, since later blocks would only repeat the
        // difference.
        ASSERT_TRUE(fast == reference) << "write:\n" << describe(fast) << "each byte:\n" << describe(reference);
        EXPECT_EQ(fast.cells(), reference.cells());
      }
    }
  }
}

TEST(LocalScreenBlocks, SkippedLinesLeaveTheirLastRowsAndColours) {
  LocalScreen screen;
  screen.write(repeated("\x1b[0;37;44mold\r\n", 30) + colourLines(24, 977) + "\x1b[1;32;41mend");
  EXPECT_EQ(trimmedRow(screen, 1), "\xDB\xDB\xB2\xB1 line 977  charts \xC4\xC4\xFE");
  EXPECT_EQ(trimmedRow(screen, 24), "\xDB\xDB\xB2\xB1 line 1000  charts \xC4\xC4\xFE");
  EXPECT_EQ(screen.cell(1, 1), 0x0EDB);
  EXPECT_EQ(screen.cell(1, 6), 0x0300 | 'l');
  // Row 1 scrolled in at the last old line's end, the others after a reset.
  EXPECT_EQ(screen.cell(1, 80), 0x1720);
  EXPECT_EQ(screen.cell(2, 80), 0x0720);
  EXPECT_EQ(screen.cell(25, 1), 0x4A00 | 'e');
  // The row scrolled in after a reset, and "end" colours just the three cells it covers; 1;32;41
  // gives them 0x4A.
  EXPECT_EQ(screen.cell(25, 4), 0x0720);
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 4);
  EXPECT_EQ(screen.attribute(), 0x4A);
}

TEST(LocalScreenDirect, PrintWrapsAndScrollsWithoutInterpreting) {
  LocalScreen screen;
  screen.setWindow(1, 23);
  screen.setCursor(23, 78);
  screen.setAttribute(0x1F);
  // From column 78 the ESC, [ and 2 fill row 23, and the wrap scrolls them up to row 22. J, CR and
  // LF then take columns 1 to 3 of row 23 as plain glyphs, which leaves the cursor at column 4.
  screen.print("\x1b[2J\r\n");
  EXPECT_EQ(screen.rowText(22).substr(77), "\x1b[2");
  EXPECT_EQ(screen.rowText(23).substr(0, 3), "J\r\n");
  EXPECT_EQ(screen.cell(23, 1), 0x1F00 | 'J');
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorColumn(), 4);
}

TEST(LocalScreenDirect, CursorWindowAndCells) {
  LocalScreen screen;
  // Out-of-range positions are pulled to the nearest edge, row and column separately: 0,100
  // becomes 1,80 and 30,-4 becomes 25,1.
  screen.setCursor(0, 100);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 80);
  screen.setCursor(30, -4);
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 1);

  screen.putCell(25, 80, 0xDB, 0x4E);
  // Row 26 doesn't exist; the checks below make sure the last real cell keeps its value and the
  // cursor its row.
  screen.putCell(26, 1, 'x', 0x07);
  EXPECT_EQ(screen.cell(25, 80), 0x4EDB);
  EXPECT_EQ(screen.cursorRow(), 25);

  screen.setWindow(1, 23);
  screen.setAttribute(0x20);
  screen.write("\x1b[12;12Hx");
  screen.clearWindow();
  EXPECT_EQ(screen.cell(12, 12), 0x2020);
  EXPECT_EQ(screen.cell(23, 80), 0x2020);
  // Row 25 lies outside the window of 1 to 23, so clearWindow leaves it as it was.
  EXPECT_EQ(screen.cell(25, 80), 0x4EDB);
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);

  screen.setCursor(23, 40);
  // Unlike a written LF, newLine also returns to column 1; on the window's last row it scrolls and
  // the cursor stays on row 23.
  screen.newLine();
  EXPECT_EQ(screen.cursorRow(), 23);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(LocalScreenDirect, FreshScreenIsGreyBlanks) {
  LocalScreen screen;
  for (auto cell : screen.cells()) ASSERT_EQ(cell, 0x0720);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.windowTop(), 1);
  EXPECT_EQ(screen.windowBottom(), 25);
}

// Each step compares with a value taken just before it, so every kind of change has to raise the
// count by itself. The last one moves the cursor and draws nothing.
TEST(LocalScreenDirect, GenerationGrowsWithEveryChange) {
  LocalScreen screen;
  auto before = screen.generation();
  screen.write("a");
  auto afterText = screen.generation();
  EXPECT_GT(afterText, before);
  screen.setCursorVisible(false);
  EXPECT_GT(screen.generation(), afterText);
  auto afterHide = screen.generation();
  screen.putCell(3, 3, 'b', 0x07);
  EXPECT_GT(screen.generation(), afterHide);
  auto afterCell = screen.generation();
  screen.write("\x1b[5;5H");
  EXPECT_GT(screen.generation(), afterCell);
}

}  // namespace
}  // namespace vinylorn
