/*
 * Feeds sysop keys to the door's dispatcher as strings and checks the places where a key leaves
 * its trace: the caller record, the 25-row local screen and the bytes sent to the caller's port.
 * The SysopKeysTest fixture supplies one door per test, while several table tests build a fresh
 * DoorFixture per case so that no state carries over. Chat and shell run to their end inside a
 * single dispatchKey call, so their tests install the clock's onAdvance or the processes' onRun
 * hook beforehand, and that hook supplies the keys that let the call return.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "core/text.h"
#include "dropfiles/drop_file.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_inner_steps.h"

namespace vinylorn::testing {
namespace {

// The braces build a string of two characters, a NUL and the scan code. Built from a C string it
// would end at the NUL and come out empty.
std::string extendedKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// The search resumes one character after the start of the last match, so overlapping matches count
// too: "aa" is found twice in "aaa".
std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The caller's screen as the sysop sees it, with an entry half typed.
void atMenuPrompt(Door& door) {
  door.ClearScreen(0);
  door.PrintText("Main menu", {.foreground = 14, .background = 1, .row = 5, .column = 1});
  door.PrintText("Choice: ", {.foreground = 10, .row = 6, .column = 1});
  door.input().text() = "ha";
  // The prompt fills columns 1 to 8 and the two letters of the entry take 9 and 10, so the cursor
  // belongs in column 11.
  door.output().placeCursor(door.output().cursorRow(), 11);
}

void expectMenuPromptBack(const Door& door) {
  EXPECT_EQ(door.input().text(), "ha");
  EXPECT_EQ(door.output().cursorRow(), 6);
  EXPECT_EQ(door.output().cursorColumn(), 11);
  EXPECT_EQ(door.screen().rowText(5).substr(0, 9), "Main menu");
  // The high byte of a cell is its attribute, background in the upper four bits and foreground in
  // the lower: 1 and 14 give 0x1E.
  EXPECT_EQ(door.screen().cell(5, 1) >> 8, 0x1E);
  EXPECT_EQ(door.screen().rowText(6).substr(0, 8), "Choice: ");
}

// The member order matters: door refers into f and caller into door, and members are initialised
// in the order they are declared.
struct SysopKeysTest : ::testing::Test {
  DoorFixture f;
  Door& door = *f.door;
  CallerRecord& caller = door.caller;

  SysopKeysTest() {
    caller.dropFilePath = (f.dir / "DOOR.SYS").string();
    caller.securityLevel = 100;
    // Taking the start from the fake clock's present minute means that no time counts as used when
    // a test begins.
    caller.doorStartMinute = door.watch().MinuteOfDay();
  }

  // Passes on the dispatcher's result, which is false for the ordinary keys tested here; ESC
  // during a chat is the case that returns true.
  bool press(int scanCode) { return door.sysop().dispatchKey(extendedKey(scanCode)); }
};

// Up adds five minutes and is booked as minus five in sysopTimeAdjust, Down the reverse, so three
// ups and one down leave -10. Two rights and one left take the level from 100 to 101.
TEST_F(SysopKeysTest, ArrowsChangeTimeAndLevel) {
  for (int scanCode : {scan::up, scan::up, scan::up, scan::down, scan::right, scan::right, scan::left}) {
    EXPECT_FALSE(press(scanCode));
  }
  EXPECT_EQ(caller.sysopTimeAdjust, -10);
  EXPECT_EQ(caller.minutesLeft, 70);
  EXPECT_EQ(caller.securityLevel, 101);
  // rowText gives a string that counts from 0 while screen columns count from 1, so offset 14 is
  // column 15.
  EXPECT_EQ(door.screen().rowText(25).substr(14, 10), "Sec(0)=101");
  EXPECT_EQ(door.screen().rowText(25).substr(70, 3), " 70");
}

// However long the sysop holds a key, the time stops at what the drop
// file's minutes line holds and goes back from there, never wrapping.
TEST_F(SysopKeysTest, TimeAdjustmentStopsAtItsBound) {
  struct Case {
    int scanCode;
    int minutesLeft;
    int afterOneOtherKey;
  };
  // The bounds are 32767, the largest signed 16-bit number, and 0. One press the other way moves
  // five minutes off the bound, to 32762 or to 5.
  for (const Case& c : {Case{scan::up, 32767, 32762}, Case{scan::down, 0, 5}}) {
    DoorFixture fresh;
    Door& d = *fresh.door;
    d.caller.dropFilePath = (fresh.dir / "DOOR.SYS").string();
    d.caller.comPortText = "COM1:";
    d.caller.doorStartMinute = d.watch().MinuteOfDay();
    // At five minutes a press, 10000 presses ask for 50000 minutes, well beyond either bound.
    for (int i = 0; i < 10000; ++i) d.sysop().dispatchKey(extendedKey(c.scanCode));
    EXPECT_EQ(d.caller.minutesLeft, c.minutesLeft);

    WriteDropFile(d.caller, DropFileContext{fresh.environment, fresh.clock.now(), {}});
    const std::vector<std::string> lines = splitLines(fresh.dir.read("DOOR.SYS"));
    // An assertion rather than an expectation, because lines[18] below would read past the end of
    // a shorter file.
    ASSERT_GE(lines.size(), 19u);
    EXPECT_EQ(lines[18], std::to_string(c.minutesLeft));

    // A single opposite key must take effect at once. If the surplus presses had been added up
    // behind the bound, thousands of keys would be needed before the minutes moved.
    d.sysop().dispatchKey(extendedKey(c.scanCode == scan::up ? scan::down : scan::up));
    EXPECT_EQ(d.caller.minutesLeft, c.afterOneOtherKey);
  }
}

TEST_F(SysopKeysTest, KeysNotListedDoNothing) {
  // A copy of the cells taken beforehand, so that a change anywhere on the screen shows, status
  // rows included.
  LocalScreen::Cells before = door.screen().cells();
  for (const std::string& key : {std::string("a"), std::string("\r"), extendedKey(0x3B), extendedKey(scan::f6)}) {
    EXPECT_FALSE(door.sysop().dispatchKey(key));
  }
  EXPECT_FALSE(door.sysop().dispatchKey("\x1b"));  // ESC outside a chat
  EXPECT_EQ(door.screen().cells(), before);
  EXPECT_EQ(f.port->sends, 0);
}

// The same key twice takes the flag back, leaving a space and not an empty string; a different key
// replaces the flag, so Alt-X then Alt-N gives N. With DOOR.SYS the keys leave the flag empty.
TEST_F(SysopKeysTest, PcboardFlagKeys) {
  struct Case {
    DropFileType type;
    std::vector<int> keys;
    std::string flag;
  };
  for (const Case& c :
       {Case{DropFileType::DoorSys, {scan::altX}, ""}, Case{DropFileType::PcboardSys, {scan::altX}, "X"},
        Case{DropFileType::PcboardSys, {scan::altX, scan::altX}, " "},
        Case{DropFileType::UsersSys, {scan::altX, scan::altN}, "N"},
        Case{DropFileType::UsersSys, {scan::altN, scan::altN, scan::altN}, "N"}}) {
    SCOPED_TRACE(c.flag);
    caller.dropFileType = c.type;
    // The cases share one door, so the flag left by the case before has to be cleared.
    caller.sysopNextFlag = "";
    for (int key : c.keys) press(key);
    EXPECT_EQ(caller.sysopNextFlag, c.flag);
    bool pcboard = c.type != DropFileType::DoorSys;
    // The flag stands in column 74 of row 24. c.flag[0] is read just for the PCBoard types, whose
    // expected flags are not empty.
    EXPECT_EQ(door.screen().rowText(24)[73], pcboard ? c.flag[0] : ' ');
  }
}

// Member pointers let one loop cover three switches. The columns count from 1 and point at the Y
// or N in the reminder: 12 is the letter after "F3=Print[".
TEST_F(SysopKeysTest, BoardTogglesShowTheReminder) {
  struct Case {
    int key;
    bool CallerRecord::*flag;
    int column;
  };
  for (Case c : {Case{scan::f3, &CallerRecord::printerOn, 12}, Case{scan::f4, &CallerRecord::pageBell, 24},
                 Case{scan::f7, &CallerRecord::callerAlarm, 47}}) {
    SCOPED_TRACE(c.column);
    for (bool before : {true, false}) {
      caller.*c.flag = before;
      // Brings the reminder to the same state as the flag, so one pass starts with it shown and
      // the other with it hidden.
      if (door.sysop().statusHelpShown() != before) door.sysop().ToggleStatusHelp();  // the reminder shows either way
      press(c.key);
      EXPECT_EQ(caller.*c.flag, !before);
      EXPECT_TRUE(door.sysop().statusHelpShown());
      // The letter gives the state after the key, hence N where the flag was on before.
      EXPECT_EQ(door.screen().rowText(25)[static_cast<std::size_t>(c.column - 1)], before ? 'N' : 'Y');
    }
  }
}

TEST_F(SysopKeysTest, HomeShowsAndHidesTheReminder) {
  press(scan::home);
  EXPECT_TRUE(door.sysop().statusHelpShown());
  EXPECT_EQ(door.screen().rowText(25).substr(0, 12), "  F3=Print[N");
  press(scan::home);
  EXPECT_FALSE(door.sysop().statusHelpShown());
  EXPECT_EQ(door.screen().rowText(25).substr(59, 9), "HOME=Help");
}

TEST_F(SysopKeysTest, F9TurnsTheMirrorOffAndOn) {
  door.PrintText("Main menu", {.foreground = 14, .background = 1, .row = 5, .column = 1});
  door.sysop().DrawStatusLine();
  press(scan::f9);
  EXPECT_FALSE(caller.localDisplay);
  EXPECT_FALSE(door.screen().cursorVisible());
  door.PrintText("unseen", {.foreground = 14, .background = 1, .row = 7, .column = 1});
  // Rows 24 and 25 are included, so the status lines must vanish along with the caller's text.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(door.screen().rowText(row), std::string(80, ' ')) << row;

  press(scan::f9);
  EXPECT_TRUE(caller.localDisplay);
  EXPECT_EQ(door.screen().rowText(24).substr(0, 9), "1 (38400)");
  EXPECT_EQ(door.screen().rowText(5), std::string(80, ' '));  // nothing restored
  // The scrolling window ends at row 23, which keeps the two status rows below it in place.
  EXPECT_EQ(door.screen().windowBottom(), 23);
  // The mirror's cursor has to rejoin the position the door's output holds, or the next text would
  // land elsewhere than on the caller's screen.
  EXPECT_EQ(door.screen().cursorRow(), door.output().cursorRow());
  EXPECT_TRUE(door.screen().cursorVisible());
}

// ProgramEnd leaves through dispatchKey itself, so the farewell must have gone out before the
// throw.
TEST_F(SysopKeysTest, F8SendsTheCallerOffWithTheFarewell) {
  EXPECT_THROW(press(scan::f8), ProgramEnd);
  EXPECT_NE(f.port->sent.find("Thank you for using "), std::string::npos);
}

TEST_F(SysopKeysTest, ChatGivesTheMinutesBack) {
  struct Case {
    int hour, minute, second;
    int stepSeconds;  // three quiet stretches, each ended by a key
    int minutes;
  };
  // Three steps of 139 seconds carry 13:45:10 to 13:52:07, seven minutes by the clock. Three of 99
  // carry 23:58:10 to 00:03:07, which must count as five although the minute of the day starts
  // again at 0.
  for (Case c : {Case{13, 45, 10, 139, 7}, Case{23, 58, 10, 99, 5}}) {
    SCOPED_TRACE(c.minutes);
    DoorFixture fresh;
    Door& d = *fresh.door;
    d.caller.dropFilePath = (fresh.dir / "DOOR.SYS").string();
    fresh.clock.setTime(c.hour, c.minute, c.second);
    // Two minutes are already used when the chat starts, so a count taken from the door's start
    // would give 9 instead of 7. The clock must be set first, since MinuteOfDay reads it.
    d.caller.doorStartMinute = static_cast<std::int16_t>(d.watch().MinuteOfDay() - 2);
    d.caller.logonMinute = d.caller.doorStartMinute;
    d.input().text() = "ha";
    d.output().placeCursor(6, 11);
    int waits = 0;
    std::string chatRow;
    fresh.clock.onAdvance = [&] {
      fresh.clock.advance(c.stepSeconds);
      switch (++waits) {
        case 1:
          fresh.port->type("h");  // the caller types ...
          break;
        case 2:
          fresh.console.press("i");  // ... and so does the sysop
          break;
        case 3:
          // The row is read before ESC is pressed, because the end of the chat puts the former
          // screen back.
          chatRow = d.screen().rowText(3);
          fresh.console.press("\x1b");
          break;
      }
    };
    d.sysop().dispatchKey(extendedKey(scan::f10));
    EXPECT_EQ(chatRow.substr(0, 2), "hi");
    // Negative means time given back, as with the Up key.
    EXPECT_EQ(d.caller.sysopTimeAdjust, -c.minutes);
    EXPECT_FALSE(d.sysop().inChat());
    EXPECT_EQ(d.input().text(), "ha");
    EXPECT_EQ(d.output().cursorRow(), 6);
    EXPECT_EQ(d.output().cursorColumn(), 11);
    std::string sent = fresh.port->sent;
    EXPECT_NE(sent.find("Sysop CHAT active at "), std::string::npos);
    EXPECT_NE(sent.find("Sysop CHAT ended at "), std::string::npos);
    EXPECT_NE(sent.find('h'), std::string::npos);
  }
}

TEST_F(SysopKeysTest, ChatRestoresTheScreenAndTheEntry) {
  atMenuPrompt(door);
  f.port->take();
  // ESC arrives at the first wait, so the chat ends without a line typed.
  f.clock.onAdvance = [&] { f.console.press("\x1b"); };
  press(scan::f10);
  expectMenuPromptBack(door);
  // The caller's cursor goes back to the entry too.
  EXPECT_TRUE(f.port->sent.ends_with("\x1b[6;11f\x1b[1;37;40m\x1b[0m")) << f.port->sent;
}

TEST_F(SysopKeysTest, EscEndsAChatLineAndF10DoesNothingInChat) {
  // Switches the chat state on without running the chat's own loop, so the keys can be tried one
  // by one.
  door.sysop().chat(true);
  door.input().text() = "typed";
  EXPECT_TRUE(door.sysop().dispatchKey("\x1b"));
  // The escape character takes the place of the typed line, which is how the reader of the line
  // learns that ESC was pressed.
  EXPECT_EQ(door.input().text(), door.output().escapeChar());

  LocalScreen::Cells before = door.screen().cells();
  EXPECT_FALSE(press(scan::f10));
  EXPECT_EQ(door.screen().cells(), before);
  EXPECT_EQ(f.port->sends, 0);
}

// The fixture's console is no terminal unless a test says so. F5 must then stop before it tells
// the caller anything or suspends the console.
TEST_F(SysopKeysTest, ShellNeedsASysopTerminal) {
  atMenuPrompt(door);
  f.port->take();
  press(scan::f5);
  EXPECT_TRUE(f.processes.runs.empty());
  EXPECT_EQ(f.port->sent, "");
  EXPECT_EQ(f.console.suspends, 0);
}

TEST_F(SysopKeysTest, ShellRunsOnTheSysopTerminalAndComesBack) {
  struct Case {
    const char* shellVariable;
    const char* shell;
  };
  for (Case c : {Case{"/bin/zsh", "/bin/zsh"}, Case{nullptr, "/bin/sh"}}) {
    SCOPED_TRACE(c.shell);
    DoorFixture fresh;
    Door& d = *fresh.door;
    // Without SHELL in the environment the door falls back to /bin/sh.
    if (c.shellVariable) fresh.environment.set("SHELL", c.shellVariable);
    fresh.console.terminal = true;
    d.caller.doorStartMinute = d.watch().MinuteOfDay();
    atMenuPrompt(d);
    fresh.processes.onRun = [&](const std::vector<std::string>&) {
      // Checked while the shell runs: the console must have let go of the terminal already and not
      // yet have taken it back.
      EXPECT_EQ(fresh.console.suspends, 1);
      EXPECT_EQ(fresh.console.resumes, 0);
      fresh.clock.advance(600);  // ten minutes in the shell are not idle time
      fresh.port->type("\r");    // the caller answers the pause afterwards
      return 1;                  // a failing shell returns like any other
    };
    d.sysop().dispatchKey(extendedKey(scan::f5));
    ASSERT_EQ(fresh.processes.runs.size(), 1u);
    EXPECT_EQ(fresh.processes.runs[0], std::vector<std::string>{c.shell});
    EXPECT_EQ(fresh.processes.lastStreams.input, 0);
    EXPECT_EQ(fresh.processes.lastStreams.output, 0);
    EXPECT_EQ(fresh.processes.lastStreams.error, 0);
    EXPECT_EQ(fresh.console.resumes, 1);
    std::string sent = fresh.port->sent;
    EXPECT_LT(sent.find("Sysop has exited to DOS ..."), sent.find("I'm back. Thanks for waiting!"));
    expectMenuPromptBack(d);
  }
}

TEST_F(SysopKeysTest, RepaintSendsOnePrintPerUniformRow) {
  LocalScreen::Cells cells;
  cells.fill(0x0720);
  // Offset 80 * 4 is the start of row 5, as the cells lie row by row from 0.
  for (int i = 0; i < 3; ++i)
    cells[static_cast<std::size_t>(80 * 4 + i)] = static_cast<LocalScreen::Cell>(0x0700 | "~A~"[i]);
  DoorInnerSteps::RepaintScreen(door, cells);
  std::string sent = f.port->take();
  // A print ends with one reset, so 23 resets mean one print for each of rows 1 to 23, and none
  // for the status rows.
  EXPECT_EQ(occurrences(sent, "\x1b[0m"), 23u);
  EXPECT_NE(sent.find("\x1b[5;1f\x1b[0;37;40m~A~   "), std::string::npos);  // colour codes off
}

TEST_F(SysopKeysTest, RepaintPutsEveryCellBackInItsColours) {
  LocalScreen::Cells cells;
  cells.fill(0x0720);
  for (int row = 1; row <= 22; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // The colour changes at columns 9, 18 and so on up to 72, so a row has to be split into
      // several prints. From row 18, column 18 the value reaches 128, which sets the blink bit.
      auto attribute = static_cast<LocalScreen::Cell>((row * 7 + column / 9) & 0xFF);
      auto character = static_cast<LocalScreen::Cell>('A' + (row + column) % 26);
      cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)] =
          static_cast<LocalScreen::Cell>(attribute << 8 | character);
    }
  }
  cells[0] = 0x8C00;  // character 0, blinking light red
  DoorInnerSteps::RepaintScreen(door, cells);
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      // Stops at the first wrong cell, since one shifted row could otherwise report failures by
      // the hundred.
      ASSERT_EQ(door.screen().cell(row, column), cells[static_cast<std::size_t>((row - 1) * 80 + column - 1)])
          << row << "," << column;
    }
  }
  // The caller gets the same cell: character 0 behind bright red and blink.
  std::string first = std::string("\x1b[1;1f\x1b[1;31;40m\x1b[5;31;40m") + '\0' + "\x1b[0m";
  EXPECT_NE(f.port->sent.find(first), std::string::npos);
}

TEST_F(SysopKeysTest, CallerEscapeSequencesAreNotSysopKeys) {
  // With a terminal present F5 would really start a shell, so the empty list of runs below means
  // something.
  f.console.terminal = true;
  // Up, Down, Right, Left, Home, F3, F5, F8, F9, F10 as a terminal sends them.
  f.port->type("\x1b[A\x1b[B\x1b[C\x1b[D\x1b[H\x1bOR\x1b[15~\x1b[19~\x1b[20~\x1b[21~\r");
  // F8 taken as a sysop key would throw ProgramEnd here. The carriage return at the end of the
  // input finishes the line.
  EXPECT_NO_THROW(door.LineInput({.maximumLength = 80, .echoForeground = 7, .promptForeground = 7, .echo = true}));
  EXPECT_EQ(caller.sysopTimeAdjust, 0);
  EXPECT_EQ(caller.securityLevel, 100);
  EXPECT_FALSE(caller.printerOn);
  EXPECT_TRUE(caller.localDisplay);
  EXPECT_FALSE(door.sysop().statusHelpShown());
  EXPECT_TRUE(f.processes.runs.empty());
  EXPECT_EQ(f.port->sent.find("Sysop CHAT"), std::string::npos);
}

}  // namespace
}  // namespace vinylorn::testing
