/*
 * Prints through a door with a fake port and checks three results that must agree: the bytes sent
 * to the caller, the cursor the door tracks, and the local copy of the screen. The tracked cursor
 * decides where the next print goes and whether line ends are needed, so cases that must not
 * affect each other get their own fixture. On the port, take() gives what was sent since the last
 * take, which lets a test drop the bytes of its preparation.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/door_fixture.h"
#include "tests/support/door_inner_steps.h"

namespace vinylorn {
namespace {

using testing::DoorFixture;

struct TerminalCase {
  bool ansi;
  bool colour;
  const char* sent;
};

// Colours arrive in PC numbering and leave in ANSI order: 14 is bright 6 and becomes 1;33,
// background 1 becomes 44. The cursor is tracked the same way for all three terminals, so five
// letters from column 10 end at column 15 even where no position is sent.
TEST(PrintText, HelloForEachKindOfTerminal) {
  const TerminalCase cases[] = {
      {true, true, "\x1b[5;10f\x1b[1;33;44mHello\x1b[0m"},
      {true, false, "\x1b[5;10fHello\x1b[0m"},
      {false, false, "Hello"},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.sent);
    DoorFixture f(c.ansi);
    f.door->caller.colourMode = c.colour;
    f.door->PrintText("Hello", {.foreground = 14, .background = 1, .row = 5, .column = 10});
    EXPECT_EQ(f.port->take(), c.sent);
    EXPECT_EQ(f.door->output().cursorRow(), 5);
    EXPECT_EQ(f.door->output().cursorColumn(), 15);
    // The local copy stands where the tracked cursor was, whatever the caller's terminal.
    EXPECT_EQ(f.door->screen().rowText(5).substr(9, 5), "Hello");
  }
}

// A null in sent means that only the cursor's column is checked.
struct OptionCase {
  const char* text;
  PrintOptions options;
  const char* sent;
  int columnAfter;
};

TEST(PrintText, OptionsOnTheCallersBytes) {
  // The cases below keep bare pointers into these strings, so the strings must live as long as the
  // table.
  const std::string eighty(80, 'x');
  const std::string seventyNine(79, 'x');
  const std::string eightyOne(81, 'x');
  const std::string thirty(30, 'x');
  // Positions are held within 23 rows and 80 columns: row 30, column 99 becomes 23;80, and the
  // cursor stays at 80 after the letter. Colour codes take no room on the screen: [^Q^]uit moves
  // the cursor by 6 with them switched on and by 8 without.
  const OptionCase cases[] = {
      {"X", {.foreground = 12, .blink = true, .row = 1, .column = 1}, "\x1b[1;1f\x1b[1;31;40m\x1b[5;31;40mX\x1b[0m", 2},
      {"X", {.foreground = 4, .blink = true, .row = 1, .column = 1}, "\x1b[1;1f\x1b[5;31;40mX\x1b[0m", 2},
      {"X", {.foreground = 15, .beep = true, .row = 2, .column = 3}, "\x1b[2;3f\x1b[1;37;40mX\x1b[0m\a", 4},
      {"X", {.foreground = 15, .row = 30, .column = 99}, "\x1b[23;80f\x1b[1;37;40mX\x1b[0m", 80},
      {"X", {.foreground = 15, .row = -4, .column = -1}, "\x1b[1;1f\x1b[1;37;40mX\x1b[0m", 2},
      {"abC",
       {.foreground = 15, .row = 1, .column = 1, .letterCase = LetterCase::Upper},
       "\x1b[1;1f\x1b[1;37;40mABC\x1b[0m",
       4},
      {"abC",
       {.foreground = 15, .row = 1, .column = 1, .letterCase = LetterCase::Lower},
       "\x1b[1;1f\x1b[1;37;40mabc\x1b[0m",
       4},
      {"abC", {.foreground = 15, .row = 1, .column = 1}, "\x1b[1;1f\x1b[1;37;40mabC\x1b[0m", 4},
      {"[^Q^]uit",
       {.foreground = 10, .row = 1, .column = 1, .colourCodes = true},
       "\x1b[1;1f\x1b[1;32;40m[\x1b[0m\x1b[1;31;40mQ\x1b[0m\x1b[1;32;40m]uit\x1b[0m",
       7},
      {"[^Q^]uit", {.foreground = 10, .row = 1, .column = 1}, "\x1b[1;1f\x1b[1;32;40m[^Q^]uit\x1b[0m", 9},
      {eighty.c_str(), {.foreground = 15, .row = 1, .column = 40, .centre = true}, nullptr, 80},
      {seventyNine.c_str(), {.foreground = 15, .row = 1, .column = 40, .centre = true}, nullptr, 80},
      {thirty.c_str(), {.foreground = 15, .row = 1, .column = 40, .centre = true}, nullptr, 55},
      // Centring measures what the caller sees, not the colour codes.
      {" Press (%}ENTER}) to Continue ",
       {.foreground = 12, .row = 1, .column = 1, .centre = true, .colourCodes = true},
       nullptr,
       53},
      {eightyOne.c_str(), {.foreground = 15, .row = 1, .column = 40, .centre = true}, nullptr, 80},
      {"X", {.foreground = 15, .blink = true, .row = 1, .column = 1}, nullptr, 2},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE(c.text);
    DoorFixture f;
    f.door->PrintText(c.text, c.options);
    if (c.sent != nullptr) {
      EXPECT_EQ(f.port->sent, c.sent);
    }
    EXPECT_EQ(f.door->output().cursorColumn(), c.columnAfter);
  }
}

// The start is half of what the text leaves free, but at least 1: 30 characters give (80 - 30) / 2
// = 25, while 80 would give 0 and so start at 1. A text of 81 doesn't fit and keeps the column it
// was given.
TEST(PrintText, CentredColumnIsSentToTheCaller) {
  struct Case {
    std::size_t length;
    int column;
  } cases[] = {{80, 1}, {79, 1}, {78, 1}, {30, 25}, {81, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    DoorFixture f;
    f.door->PrintText(std::string(c.length, 'x'), {.foreground = 15, .row = 4, .column = 40, .centre = true});
    // The first f ends the position sequence, since the text is made of x only.
    EXPECT_EQ(f.port->sent.substr(0, f.port->sent.find('f') + 1), "\x1b[4;" + std::to_string(c.column) + "f");
  }
}

TEST(PrintText, ContinuesAtTheTrackedCursor) {
  DoorFixture f;
  f.door->PrintText("ab", {.foreground = 15, .row = 7, .column = 3});
  f.port->take();
  // Without a row and column the print starts at column 5, where the two letters from column 3
  // ended. The position is sent again all the same.
  f.door->PrintText("cd", {.foreground = 15});
  EXPECT_EQ(f.port->take(), "\x1b[7;5f\x1b[1;37;40mcd\x1b[0m");
  // Row texts count from 0, so column 3 is index 2.
  EXPECT_EQ(f.door->screen().rowText(7).substr(2, 4), "abcd");
}

// The caller gets no position, colour or centring, only the text, the beep and the line end. The
// local copy is still centred: 6 letters start at column (80 - 6) / 2 = 37, which is index 36.
TEST(PrintText, PlainCallerGetsTextWhereverItsCursorStands) {
  DoorFixture f(false);
  f.door->PrintText(
      "[^Q^]uit",
      {.foreground = 10, .beep = true, .row = 9, .column = 20, .newLine = true, .centre = true, .colourCodes = true});
  EXPECT_EQ(f.port->take(), "[Q]uit\a\r\n");
  EXPECT_EQ(f.door->output().cursorRow(), 10);
  EXPECT_EQ(f.door->output().cursorColumn(), 1);
  EXPECT_EQ(f.door->screen().rowText(9).substr(36, 6), "[Q]uit");
}

// Where an ANSI caller's cursor is moved to another row, a caller without
// ANSI gets a line end, unless it already stands at the start of a line.
TEST(PrintText, APlainCallerGetsALineEndForAnotherRow) {
  const struct {
    const char* name;
    int row;
    int column;
    const char* sent;
  } cases[] = {
      {"another row", 11, 5, "\r\nb"},
      {"the same row", 4, 30, "b"},
      {"any column of it", 4, 1, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f(false);
    // Leaves the caller in the middle of a line; a print for another row then has to end that line
    // first.
    f.door->PrintText("a", {.row = 4, .column = 6});
    f.port->take();
    f.door->PrintText("b", {.row = c.row, .column = c.column});
    EXPECT_EQ(f.port->take(), c.sent);
  }
  // The new line has already put the caller at the start of a line, so the move to row 9 needs no
  // further line end.
  DoorFixture atLineStart(false);
  atLineStart.door->PrintText("a", {.row = 4, .column = 6, .newLine = true});
  atLineStart.port->take();
  atLineStart.door->PrintText("b", {.row = 9, .column = 6});
  EXPECT_EQ(atLineStart.port->take(), "b");
}

// The beep is kept from the port as well, while cursor and local screen move on as for a caller on
// the line.
TEST(PrintText, LocalModeSendsNothingButMirrorsAndTracks) {
  DoorFixture f;
  f.door->caller.localMode = true;
  f.door->PrintText("Hello",
                    {.foreground = 14, .background = 1, .beep = true, .row = 5, .column = 10, .newLine = true});
  EXPECT_EQ(f.port->sent, "");
  EXPECT_EQ(f.port->sends, 0);
  EXPECT_EQ(f.door->output().cursorRow(), 6);
  EXPECT_EQ(f.door->output().cursorColumn(), 1);
  EXPECT_EQ(f.door->screen().rowText(5).substr(9, 5), "Hello");
}

TEST(PrintText, LocalDisplayOffLeavesTheScreenAlone) {
  DoorFixture f;
  f.door->caller.localDisplay = false;
  // A copy and not a reference, so the print can't change it along with the screen.
  const LocalScreen::Cells before = f.door->screen().cells();
  f.door->PrintText("Hello", {.foreground = 14, .background = 1, .row = 5, .column = 10});
  EXPECT_EQ(f.door->screen().cells(), before);
  EXPECT_EQ(f.port->sent, "\x1b[5;10f\x1b[1;33;44mHello\x1b[0m");
}

TEST(PrintText, LocalTextTakesTheCallersColoursThenTheAttributeIsWhiteOnBlack) {
  DoorFixture f;
  f.door->PrintText("Hi", {.foreground = 14, .background = 1, .row = 3, .column = 1});
  // A cell holds the character in its low byte and the colours in its high one: background 1 times
  // 16 plus foreground 14 is 0x1E.
  EXPECT_EQ(f.door->screen().cell(3, 1), static_cast<LocalScreen::Cell>('H' | (0x1E << 8)));
  EXPECT_EQ(f.door->screen().attribute(), 0x0F);
}

// Backgrounds are folded to the eight dark colours by their remainder: 9 gives 1, 20 gives 4, 32
// gives 0. PC colour 4 is red, which ANSI counts as 1, hence 41. A plain caller gets a form feed
// and a line end whatever the colour.
TEST(ClearScreen, BackgroundFoldingAndWhatTheCallerGets) {
  struct Case {
    int background;
    const char* sequence;
  } cases[] = {{9, "\x1b[1;37;44m\x1b[2J"},  {1, "\x1b[1;37;44m\x1b[2J"},  {20, "\x1b[1;37;41m\x1b[2J"},
               {31, "\x1b[1;37;47m\x1b[2J"}, {32, "\x1b[1;37;40m\x1b[2J"}, {0, "\x1b[1;37;40m\x1b[2J"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.background);
    DoorFixture ansi;
    // Moved away from the corner first, so that the return to row 1, column 1 shows.
    ansi.door->output().placeCursor(12, 40);
    ansi.door->ClearScreen(c.background);
    EXPECT_EQ(ansi.port->sent, c.sequence);
    EXPECT_EQ(ansi.door->output().cursorRow(), 1);
    EXPECT_EQ(ansi.door->output().cursorColumn(), 1);
    DoorFixture plain(false);
    plain.door->ClearScreen(c.background);
    EXPECT_EQ(plain.port->sent, "\f\r\n");
  }
}

TEST(ClearScreen, ClearsTheLocalWindowAndRedrawsTheStatusRows) {
  for (bool ansi : {true, false}) {
    SCOPED_TRACE(ansi);
    DoorFixture f(ansi);
    f.door->PrintText("old text", {.foreground = 15, .row = 10, .column = 5});
    f.door->ClearScreen(0);
    EXPECT_EQ(f.door->screen().rowText(10), std::string(80, ' '));
    // Row 24 lies below the caller's 23 rows and must not be left blank by the clearing.
    EXPECT_NE(f.door->screen().rowText(24), std::string(80, ' '));
    EXPECT_EQ(f.door->screen().cursorRow(), 1);
    EXPECT_EQ(f.door->screen().cursorColumn(), 1);
  }
}

// A line end from row 23 is sent twice, one from a higher row once: three from row 22 make 1 + 2 +
// 2 = 5. If the last input was exactly one Enter, the extra ones are left out and three are sent.
// A count of zero or less does nothing, so the column stays at 33.
TEST(NewLines, CountsAndTheExtraLineEndAtTheBottom) {
  struct Case {
    int startRow;
    int count;
    const char* lastInput;
    const char* sent;
    int rowAfter;
    int columnAfter;
  } cases[] = {
      {5, 0, "", "", 5, 33},
      {5, -2, "", "", 5, 33},
      {5, 1, "", "\r\n", 6, 1},
      {22, 3, "", "\r\n\r\n\r\n\r\n\r\n", 23, 1},
      {22, 3, "\r", "\r\n\r\n\r\n", 23, 1},
      {22, 3, "\r\r", "\r\n\r\n\r\n\r\n\r\n", 23, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.startRow << " x" << c.count);
    DoorFixture f;
    f.door->output().placeCursor(c.startRow, 33);
    f.door->input().text() = c.lastInput;
    f.door->NewLines(c.count);
    EXPECT_EQ(f.port->sent, c.sent);
    EXPECT_EQ(f.door->output().cursorRow(), c.rowAfter);
    EXPECT_EQ(f.door->output().cursorColumn(), c.columnAfter);
  }
}

// A taller screen scrolls as one of 24 rows: the line end from row 23 comes
// with the line ends down to its bottom row, where each further one scrolls,
// until a print places the cursor again.
TEST(NewLines, ATallerScreenScrollsOnceFromRow23) {
  // With n rows the first line end from row 23 costs n - 23 + 1: 2 for 24 rows, 3 for 25 and 28
  // for 50. The second one adds 2 more. An unknown size, a zero in it or a height of 50000 counts
  // as 24 rows, and a caller without ANSI gets no extra line ends.
  const struct {
    std::optional<std::pair<int, int>> windowSize;
    bool ansi;
    int first;   // line ends for one new line from row 23
    int second;  // for two more, after a print placed on row 23 again
  } cases[] = {
      {std::nullopt, true, 2, 4},         {std::pair{80, 24}, true, 2, 4},  {std::pair{80, 25}, true, 3, 5},
      {std::pair{132, 50}, true, 28, 30}, {std::pair{0, 0}, true, 2, 4},    {std::pair{80, 50000}, true, 2, 4},
      {std::pair{0, 25}, true, 2, 4},     {std::pair{80, 50}, false, 1, 2},
  };
  const auto lineEnds = [](int n) {
    std::string ends;
    for (int i = 0; i < n; ++i) ends += "\r\n";
    return ends;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.windowSize ? c.windowSize->second : -1) << " rows, ansi " << c.ansi);
    DoorFixture f(c.ansi);
    f.port->size = c.windowSize;
    f.door->output().placeCursor(23, 5);
    f.door->NewLines(1);
    EXPECT_EQ(f.port->take(), lineEnds(c.first));
    // Prints nothing but places the cursor, so the next line end from row 23 is counted as a first
    // one again.
    f.door->PrintText("", {.row = 23, .column = 1});
    f.port->take();
    f.door->NewLines(2);
    EXPECT_EQ(f.port->take(), lineEnds(c.second));
  }
}

// CTerm wraps as soon as column 80 is written, as the PC's screen does: a
// line end after a full row would leave a blank row there, and one more
// scroll at the bottom.
TEST(NewLines, ACTermCallerHasWrappedAfterAFullRow) {
  const struct {
    const char* name;
    const char* answer;
    int row;
    std::size_t width;
    int lineEnds;
  } cases[] = {
      {"CTerm, a full row", "\x1b[=67;84;101;114;109;1;262c\x1b[25;80R", 10, 80, 0},
      {"CTerm, a shorter row", "\x1b[=67;84;101;114;109;1;262c\x1b[25;80R", 10, 79, 1},
      {"CTerm, a full row 23", "\x1b[=67;84;101;114;109;1;262c\x1b[25;80R", 23, 80, 2},
      {"another terminal, a full row", "\x1b[?1;2c\x1b[25;80R", 10, 80, 1},
      {"another terminal, a full row 23", "\x1b[?1;2c\x1b[25;80R", 23, 80, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    // The answer is typed when the fake clock moves, that is, while the detection waits for it.
    // The hook is removed afterwards so that no later wait types it again.
    f.clock.onAdvance = [&] { f.port->type(c.answer); };
    f.door->DetectTerminal();
    f.clock.onAdvance = nullptr;
    // Drops the questions the detection sent, so that only the print is counted.
    f.port->take();
    f.door->PrintText(std::string(c.width, 'x'), {.row = c.row, .column = 1, .newLine = true});
    const std::string sent = f.port->take();
    std::size_t ends = 0;
    // The screen reports 25 rows, so a line end from row 23 costs 3. After a full row CTerm has
    // already moved on by one, which leaves 2 there and none on row 10.
    for (std::size_t at = sent.find("\r\n"); at != std::string::npos; at = sent.find("\r\n", at + 2)) ++ends;
    EXPECT_EQ(ends, static_cast<std::size_t>(c.lineEnds));
  }
}

TEST(NewLines, AFullRowEndsWithOneLocalLineLikeTheCallers) {
  DoorFixture f;
  f.door->screen().setWindow(1, 23);
  f.door->PrintText("top", {.foreground = 15, .row = 1, .column = 1});
  f.door->PrintText(std::string(80, '='), {.foreground = 15, .row = 22, .column = 1, .newLine = true});
  f.door->PrintText("last", {.foreground = 15});
  EXPECT_EQ(f.door->output().cursorRow(), 23);
  EXPECT_EQ(f.door->screen().rowText(1).substr(0, 3), "top");
  EXPECT_EQ(f.door->screen().rowText(22), std::string(80, '='));
  EXPECT_EQ(f.door->screen().rowText(23).substr(0, 5), "last ");
}

// An empty print places the cursor, the line is cleared in the background colour, and a second
// empty print puts the cursor back with its colours reset. Background 4 is red, sent as 41.
TEST(ClearToLineEnd, PositionsClearsAndReturnsToTheTrackedCursor) {
  DoorFixture f;
  DoorInnerSteps::ClearToLineEnd(*f.door, 5, 10, 4);
  const std::string empty = "\x1b[5;10f\x1b[0;30;40m\x1b[0m";
  EXPECT_EQ(f.port->sent, empty + "\x1b[1;37;41m\x1b[0K" + empty);
  EXPECT_EQ(f.door->output().cursorRow(), 5);
  EXPECT_EQ(f.door->output().cursorColumn(), 10);
  EXPECT_EQ(f.door->screen().cursorRow(), 5);
  EXPECT_EQ(f.door->screen().cursorColumn(), 10);
}

// Row 24 is refused although the local screen has it, because the caller's part ends at row 23.
// The tracked cursor must stay in place too.
TEST(ClearToLineEnd, OutsideTheCallersScreenDoesNothing) {
  struct Case {
    int row, column;
  } cases[] = {{24, 1}, {0, 1}, {1, 0}, {1, 81}, {-1, 5}};
  for (const auto& c : cases) {
    DoorFixture f;
    DoorInnerSteps::ClearToLineEnd(*f.door, c.row, c.column, 0);
    EXPECT_EQ(f.port->sends, 0);
    EXPECT_EQ(f.door->output().cursorRow(), 1);
  }
}

TEST(ClearToLineEnd, LocalModeClearsOnlyTheLocalLine) {
  DoorFixture f;
  f.door->PrintText("Hello", {.foreground = 15, .row = 5, .column = 1});
  // Switched on only after the print, so the port holds that text and must gain nothing more.
  f.door->caller.localMode = true;
  f.door->output().placeCursor(2, 7);
  DoorInnerSteps::ClearToLineEnd(*f.door, 5, 3, 0);
  EXPECT_EQ(f.door->screen().rowText(5).substr(0, 5), "He   ");
  EXPECT_EQ(f.port->sent, "\x1b[5;1f\x1b[1;37;40mHello\x1b[0m");
  // In local mode the tracked cursor keeps its place, while for a caller on the line it ends where
  // the clearing began.
  EXPECT_EQ(f.door->output().cursorRow(), 2);
  EXPECT_EQ(f.door->output().cursorColumn(), 7);
}

TEST(SaveScreen, CopiesEveryCell) {
  DoorFixture f;
  f.door->PrintText("Saved", {.foreground = 13, .background = 2, .row = 23, .column = 76});
  // Starts out as zeros, so the equality below can only come from the copying.
  LocalScreen::Cells cells{};
  DoorInnerSteps::SaveScreen(*f.door, cells);
  EXPECT_EQ(cells, f.door->screen().cells());
  // Rows of 80 cells follow each other, so row 23, column 76 is index 22 * 80 + 75. Background 2
  // times 16 plus foreground 13 gives 0x2D.
  EXPECT_EQ(cells[22 * 80 + 75], static_cast<LocalScreen::Cell>('S' | (0x2D << 8)));
}

}  // namespace
}  // namespace vinylorn
