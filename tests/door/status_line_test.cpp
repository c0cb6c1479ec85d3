/*
 * Draws the sysop's two status rows, 24 and 25, on the local screen and compares their text and
 * colours column by column. describeTheCall puts fixed figures into the caller record; a test
 * changes some of them, calls DrawStatusLine or ToggleStatusHelp and reads the cells back.
 * Expected times rest on the fixture's clock, which begins at 13:45. Drawing also does the time
 * accounting, so minutesUsed and minutesLeft are up to date only after a draw.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/door_fixture.h"

namespace vinylorn::testing {
namespace {

// An 80-column row of blanks with texts put at their columns.
struct Row {
  std::string text = std::string(80, ' ');
  // Columns count from 1. The piece overwrites what is there, so the row stays 80 wide as long as
  // the piece ends by column 80, and where pieces overlap the later one wins.
  Row& at(int column, std::string_view piece) {
    text.replace(static_cast<std::size_t>(column - 1), piece.size(), piece);
    return *this;
  }
};

void describeTheCall(CallerRecord& caller) {
  caller.logonTime = "13:40";
  caller.logonMinute = 13 * 60 + 40;  // 5 minutes used at 13:45
  caller.lastCallDate = "12-20-26";
  caller.securityLevel = 100;
  caller.timesOn = 5;
  caller.uploads = 3;
  caller.downloads = 17;
}

struct StatusLineTest : ::testing::Test {
  // Has to stay the first member: door and caller below are references into it and are bound in
  // order of declaration.
  DoorFixture f;
  Door& door = *f.door;
  CallerRecord& caller = door.caller;

  StatusLineTest() { describeTheCall(caller); }

  std::string row(int number) const { return door.screen().rowText(number); }
  std::string textAt(int rowNumber, int column, std::size_t length) const {
    return row(rowNumber).substr(static_cast<std::size_t>(column - 1), length);
  }
  // The attribute sits above the character byte. 0x70 is black on light grey, 0x4E yellow on red.
  int attributeAt(int rowNumber, int column) const { return door.screen().cell(rowNumber, column) >> 8; }
};

TEST_F(StatusLineTest, DrawsBothRowsAsLaidOut) {
  door.sysop().DrawStatusLine();
  EXPECT_EQ(row(24),
            Row{}.at(1, "1 (38400) JOHN DOE").at(28, "Marrowick's Vinylorn 1.0").at(71, "  5").at(75, "13:40").text);
  EXPECT_EQ(row(25), Row{}
                         .at(1, "G")
                         .at(3, "(12-20-26)")
                         .at(15, "Sec(0)=100")
                         .at(27, "Times On= 5   Up:Dn=3:17")
                         .at(60, "HOME=Help")
                         .at(71, " 60")
                         .at(75, "13:45")
                         .text);
  for (int column = 1; column <= 80; ++column) {
    // The node number's field is two columns wide and coloured in full, even when a single digit
    // leaves the second one blank.
    EXPECT_EQ(attributeAt(24, column), column <= 2 ? 0x4E : 0x70) << column;
    EXPECT_EQ(attributeAt(25, column), 0x70) << column;
  }
}

TEST_F(StatusLineTest, LeavesTheCallersWindowAndCursor) {
  door.output().placeCursor(12, 40);
  door.screen().setCursorVisible(false);
  door.sysop().DrawStatusLine();
  const LocalScreen& local = door.screen();
  EXPECT_EQ(local.windowTop(), 1);
  EXPECT_EQ(local.windowBottom(), 23);
  EXPECT_EQ(local.attribute(), 0x0F);
  EXPECT_EQ(local.cursorRow(), 12);
  EXPECT_EQ(local.cursorColumn(), 40);
  // The window, colour and cursor position come back as they were, but the cursor does not stay
  // hidden: a draw leaves it visible.
  EXPECT_TRUE(local.cursorVisible());
}

// Every screen clear redraws the rows; when nothing in them changed the
// screen is left as it is, so the sysop's terminal has nothing to draw.
TEST_F(StatusLineTest, RedrawWithNothingNewLeavesTheScreenAlone) {
  door.output().placeCursor(12, 40);
  door.sysop().DrawStatusLine();
  // The generation moves on when the screen changes, so two equal values around a draw mean that
  // it altered nothing.
  const auto drawn = door.screen().generation();
  door.sysop().DrawStatusLine();
  door.ClearScreen(0);
  const auto cleared = door.screen().generation();
  EXPECT_GT(cleared, drawn);
  door.sysop().DrawStatusLine();
  EXPECT_EQ(door.screen().generation(), cleared);
  EXPECT_EQ(door.screen().cursorRow(), 1);
  EXPECT_TRUE(door.screen().cursorVisible());
}

// A screen file shown in the widened window scrolls the rows away; the
// redraw puts back every cell, colours included.
TEST_F(StatusLineTest, RedrawRestoresRowsThatWereOverwritten) {
  door.sysop().DrawStatusLine();
  const LocalScreen::Cells drawn = door.screen().cells();
  LocalScreen& local = door.screen();
  // The window normally ends at row 23; only the widened one lets this text reach the status rows.
  local.setWindow(1, 25);
  // 300 characters run over almost four rows of 80 in foreign colours, and the cursor sequence
  // then puts zz at row 24, column 70.
  local.write("\x1b[0;31;46m" + std::string(300, 'x') + "\r\n\r\n\x1b[24;70Hzz");
  local.setWindow(1, 23);
  door.sysop().DrawStatusLine();
  for (int row = 24; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // Cells lie row after row from index 0, so row 24, column 1 is 23 * 80 = 1840.
      EXPECT_EQ(local.cell(row, column), drawn[static_cast<std::size_t>((row - 1) * 80 + column - 1)])
          << row << "," << column;
    }
  }
  // Even a draw that finds nothing to change must turn the cursor back on.
  door.screen().setCursorVisible(false);
  door.sysop().DrawStatusLine();
  EXPECT_TRUE(door.screen().cursorVisible());
}

// Whatever changed since the rows were last drawn, the next draw shows what
// a first draw of the call as it now stands shows.
TEST(StatusLine, EachFigureThatChangedBetweenTwoDrawsShows) {
  struct Case {
    const char* figure;
    void (*change)(CallerRecord&, FakeClock&);
  };
  const Case cases[] = {
      {"node", [](CallerRecord& c, FakeClock&) { c.nodeNumber = 4; }},
      {"speed", [](CallerRecord& c, FakeClock&) { c.connectSpeed = "19200"; }},
      {"error correction", [](CallerRecord& c, FakeClock&) { c.errorCorrected = true; }},
      {"name", [](CallerRecord& c, FakeClock&) { c.callerName = "ANN LEE"; }},
      {"title", [](CallerRecord& c, FakeClock&) { c.doorTitle = "Marrowick's Vinylorn Deluxe "; }},
      {"version", [](CallerRecord& c, FakeClock&) { c.doorVersion = "1.1"; }},
      {"minutes used", [](CallerRecord& c, FakeClock&) { c.logonMinute = 13 * 60 + 30; }},
      {"PCBoard's flag",
       [](CallerRecord& c, FakeClock&) {
         // The flag is shown only for a PCBOARD.SYS call, so the type has to change together with
         // it.
         c.dropFileType = DropFileType::PcboardSys;
         c.sysopNextFlag = "X";
       }},
      {"logon time", [](CallerRecord& c, FakeClock&) { c.logonTime = "13:39"; }},
      {"terminal", [](CallerRecord& c, FakeClock&) { c.ansiMode = false; }},
      {"last call", [](CallerRecord& c, FakeClock&) { c.lastCallDate = "01-02-27"; }},
      {"security level", [](CallerRecord& c, FakeClock&) { c.securityLevel = 110; }},
      {"times on", [](CallerRecord& c, FakeClock&) { c.timesOn = 6; }},
      {"uploads", [](CallerRecord& c, FakeClock&) { c.uploads = 4; }},
      {"downloads", [](CallerRecord& c, FakeClock&) { c.downloads = 18; }},
      {"minutes given", [](CallerRecord& c, FakeClock&) { c.sysopTimeAdjust = 10; }},
      {"the next minute", [](CallerRecord&, FakeClock& clock) { clock.setTime(13, 46, 10); }},
      {"the next hour", [](CallerRecord&, FakeClock& clock) { clock.setTime(14, 45, 10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.figure);
    DoorFixture redrawn;
    describeTheCall(redrawn.door->caller);
    redrawn.door->sysop().DrawStatusLine();
    const LocalScreen::Cells before = redrawn.door->screen().cells();
    c.change(redrawn.door->caller, redrawn.clock);
    redrawn.door->sysop().DrawStatusLine();

    // A second fixture gets the change before its only draw and so serves as the reference for the
    // redrawn one.
    DoorFixture first;
    describeTheCall(first.door->caller);
    c.change(first.door->caller, first.clock);
    first.door->sysop().DrawStatusLine();
    EXPECT_EQ(redrawn.door->screen().cells(), first.door->screen().cells());
    // Without this a change that shows nowhere would pass, since both screens would simply be
    // equal to the old one.
    EXPECT_NE(redrawn.door->screen().cells(), before);
  }
}

TEST_F(StatusLineTest, NodeNumberTakesTwoColumnsInYellowOnRed) {
  struct Case {
    int node;
    const char* shown;
  };
  for (Case c : {Case{7, "7 (38400)"}, Case{12, "12(38400)"}, Case{123, "123(38400)"}}) {
    SCOPED_TRACE(c.node);
    caller.nodeNumber = static_cast<std::int16_t>(c.node);
    door.sysop().DrawStatusLine();
    std::string shown = c.shown;
    EXPECT_EQ(textAt(24, 1, shown.size()), shown);
    // The colour covers the digits but at least two columns: node 7 and node 12 colour columns 1
    // and 2, node 123 colours three and pushes the speed one column to the right.
    int nodeColumns = c.node < 100 ? 2 : 3;
    EXPECT_EQ(attributeAt(24, nodeColumns), 0x4E);
    EXPECT_EQ(attributeAt(24, nodeColumns + 1), 0x70);
  }
}

TEST_F(StatusLineTest, ErrorCorrectionShownOnlyForARemoteCall) {
  struct Case {
    bool localMode;
    bool errorCorrected;
    const char* speed;
  };
  for (Case c : {Case{false, true, "(38400E) "}, Case{false, false, "(38400) "}, Case{true, true, "(38400) "}}) {
    SCOPED_TRACE(c.speed);
    caller.localMode = c.localMode;
    caller.errorCorrected = c.errorCorrected;
    door.sysop().DrawStatusLine();
    // Column 3 follows the two node columns, and 8 is the length of JOHN DOE, so the name must
    // come directly after the speed and its blank.
    EXPECT_EQ(textAt(24, 3, std::string(c.speed).size() + 8), std::string(c.speed) + "JOHN DOE");
  }
}

TEST_F(StatusLineTest, TitleIsCentredUnlessTheNamePushesIt) {
  // The 24-character title centres at column 28 (27.5 goes to the even 28).
  struct Case {
    std::string name;
    int titleColumn;
  };
  // The name starts in column 11. With 17 letters it ends in column 27 and touches the title at
  // 28; with 18 it ends in 28, and the title moves to 31, leaving two blanks. 30 letters end in
  // column 40 and push it to 43.
  for (const Case& c : {Case{"JOHN DOE", 28}, Case{std::string(17, 'N'), 28}, Case{std::string(18, 'N'), 31},
                        Case{std::string(30, 'N'), 43}}) {
    SCOPED_TRACE(c.name);
    caller.callerName = c.name;
    door.sysop().DrawStatusLine();
    EXPECT_EQ(textAt(24, c.titleColumn, 24), "Marrowick's Vinylorn 1.0");
    EXPECT_EQ(textAt(24, c.titleColumn - 1, 1), c.titleColumn == 28 && c.name.size() == 17 ? "N" : " ");
  }
}

TEST_F(StatusLineTest, MinutesEndInColumn73) {
  struct Case {
    int minutes;
    int column;
    const char* shown;
  };
  // Too many for four places: "%" and the digits, cut by the clock in column 75.
  for (Case c : {Case{45, 71, " 45"}, Case{999, 71, "999"}, Case{1234, 70, "1234"}, Case{7, 71, "  7"},
                 Case{12345, 70, "%1234"}}) {
    SCOPED_TRACE(c.minutes);
    // Minutes used follow from the logon minute: at most a day.
    if (c.minutes < 1440) {
      // Works back from 13:45, minute 825, to the logon that gives the wanted minutes used. For
      // 999 this is 825 - 999 + 1440 = 1266, the evening before; the modulo brings results of 1440
      // and more back into the day.
      caller.logonMinute = static_cast<std::int16_t>((13 * 60 + 45 - c.minutes + 1440) % 1440);
      caller.logonTime = "";
    }
    // Minutes left get the same figure, so rows 24 and 25 must show the same text in the same
    // columns.
    caller.minutesLeftOnEntry = static_cast<std::int16_t>(c.minutes);
    door.sysop().DrawStatusLine();
    std::string shown = c.shown;
    if (c.minutes < 1440) {
      EXPECT_EQ(textAt(24, c.column, shown.size()), shown);
    }
    EXPECT_EQ(textAt(25, c.column, shown.size()), shown);
    EXPECT_EQ(textAt(25, c.column - 1, 1), " ");
  }
}

TEST_F(StatusLineTest, TimesOnFormatsBySize) {
  struct Case {
    int timesOn;
    const char* shown;
  };
  // A single digit is padded to two places and followed by three blanks, longer numbers by two,
  // and from 1000 on the thousands are set off by a comma. Up:Dn therefore moves with the number.
  for (Case c : {Case{5, "Times On= 5   Up:Dn="}, Case{42, "Times On=42  Up:Dn="}, Case{512, "Times On=512  Up:Dn="},
                 Case{1000, "Times On=1,000  Up:Dn="}, Case{12345, "Times On=12,345  Up:Dn="}}) {
    SCOPED_TRACE(c.timesOn);
    caller.timesOn = static_cast<std::int16_t>(c.timesOn);
    door.sysop().DrawStatusLine();
    std::string shown = std::string(c.shown) + "3:17";
    EXPECT_EQ(textAt(25, 27, shown.size()), shown);
  }
}

TEST_F(StatusLineTest, TerminalLetterAndPcboardFlag) {
  caller.ansiMode = false;
  caller.dropFileType = DropFileType::PcboardSys;
  caller.sysopNextFlag = "X";
  door.sysop().DrawStatusLine();
  // The first column tells the terminal: A without ANSI, G with it.
  EXPECT_EQ(textAt(25, 1, 1), "A");
  EXPECT_EQ(textAt(24, 74, 6), "X13:40");
  // 0xF0 is the row's usual 0x70 with the blink bit 0x80 added.
  EXPECT_EQ(attributeAt(24, 74), 0xF0);

  caller.dropFileType = DropFileType::DoorSys;
  door.sysop().DrawStatusLine();
  // The record still holds the X; the other drop file type alone must blank the column and bring
  // its normal colour back.
  EXPECT_EQ(textAt(24, 74, 1), " ");
  EXPECT_EQ(attributeAt(24, 74), 0x70);
}

TEST_F(StatusLineTest, CallAcrossMidnightKeepsTheMinutesRight) {
  caller.logonTime = "23:40";
  caller.logonMinute = 23 * 60 + 40;
  caller.doorStartMinute = 23 * 60 + 50;
  caller.minutesLeftOnEntry = 60;
  // The adjustment is taken off the time left, so -5 adds five minutes. From 23:50 to 00:10 are 20
  // minutes, which leaves 60 - 20 + 5 = 45. Minutes used count from the logon at 23:40: 10 - 1420
  // + 1440 = 30.
  caller.sysopTimeAdjust = -5;
  f.clock.setTime(0, 10, 0);
  door.sysop().DrawStatusLine();
  EXPECT_EQ(caller.minutesUsed, 30);
  EXPECT_EQ(caller.minutesLeft, 45);
  EXPECT_EQ(textAt(24, 71, 3), " 30");
  EXPECT_EQ(textAt(25, 71, 3), " 45");
  EXPECT_EQ(textAt(25, 75, 5), "00:10");
}

TEST_F(StatusLineTest, AccountingRunsWithTheDisplayOff) {
  caller.localDisplay = false;
  caller.sysopTimeAdjust = 20;
  LocalScreen::Cells before = door.screen().cells();
  door.sysop().DrawStatusLine();
  // 60 minutes on entry less the adjustment of 20, with no time passed yet.
  EXPECT_EQ(caller.minutesLeft, 40);
  EXPECT_EQ(door.screen().cells(), before);
}

TEST_F(StatusLineTest, KeyReminderInBothWordings) {
  struct Case {
    DropFileType type;
    std::string reminder;
  };
  // In code page 437 the bytes 18, 19, 1A and 1B are arrows pointing up, down, right and left.
  // Only row 24 differs between the two wordings; row 25 is common to both.
  for (const Case& c :
       {Case{DropFileType::DoorSys,
             "1  \x18 = Add Time     \x19 = Subtract Time     \x1A = Add Level     \x1B = Subtract Level  "},
        Case{DropFileType::UsersSys,
             "1 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1A = Level+   \x1B = Level- "}}) {
    SCOPED_TRACE(c.reminder);
    caller.dropFileType = c.type;
    // The help state carries over from the previous case. It is switched off first, so that the
    // next toggle turns it on and draws the new wording.
    if (door.sysop().statusHelpShown()) door.sysop().ToggleStatusHelp();
    door.sysop().ToggleStatusHelp();
    EXPECT_TRUE(door.sysop().statusHelpShown());
    EXPECT_EQ(row(24), c.reminder);
    EXPECT_EQ(row(25), "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat ");
    EXPECT_EQ(attributeAt(24, 2), 0x4E);
    EXPECT_EQ(attributeAt(24, 3), 0x70);
    EXPECT_EQ(door.screen().windowBottom(), 23);
  }
}

TEST_F(StatusLineTest, ReminderShowsEachToggleInItsBrackets) {
  struct Case {
    bool printer, bell, alarm;
  };
  for (Case c : {Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
    caller.printerOn = c.printer;
    caller.pageBell = c.bell;
    caller.callerAlarm = c.alarm;
    if (door.sysop().statusHelpShown()) door.sysop().ToggleStatusHelp();
    door.sysop().ToggleStatusHelp();
    // With two blanks before each key, the brackets of F3, F4 and F7 open in columns 11, 23 and
    // 46. Exactly one toggle is on in each case, so a letter in the wrong bracket is noticed.
    EXPECT_EQ(textAt(25, 11, 3), c.printer ? "[Y]" : "[N]");
    EXPECT_EQ(textAt(25, 23, 3), c.bell ? "[Y]" : "[N]");
    EXPECT_EQ(textAt(25, 46, 3), c.alarm ? "[Y]" : "[N]");
  }
}

TEST_F(StatusLineTest, SecondToggleBringsTheStatusBack) {
  door.sysop().ToggleStatusHelp();
  door.sysop().ToggleStatusHelp();
  EXPECT_FALSE(door.sysop().statusHelpShown());
  EXPECT_EQ(textAt(25, 60, 9), "HOME=Help");
}

TEST_F(StatusLineTest, ToggleWithTheDisplayOffDrawsNothing) {
  caller.localDisplay = false;
  LocalScreen::Cells before = door.screen().cells();
  door.sysop().ToggleStatusHelp();
  // The state must flip although nothing is drawn, so that the second toggle switches the help off
  // again instead of on.
  EXPECT_TRUE(door.sysop().statusHelpShown());
  EXPECT_EQ(door.screen().cells(), before);
  door.sysop().ToggleStatusHelp();
  EXPECT_FALSE(door.sysop().statusHelpShown());
  EXPECT_EQ(door.screen().cells(), before);
}

}  // namespace
}  // namespace vinylorn::testing
