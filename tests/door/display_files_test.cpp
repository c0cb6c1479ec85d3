/*
 * Runs DisplayFile and PressEnter against a fixture that records what goes to the caller's port
 * and what appears on the local screen. DisplayFile sends the bytes of a file in chunks, leaving
 * out the last one, draws the same bytes locally and looks for stop keys as it goes. Both calls
 * run to their end before they return, so files and key presses have to be set up beforehand. The
 * cases build a new fixture each, because the cursor, the kept screens and the recorded bytes live
 * in it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/door_fixture.h"

namespace vinylorn {
namespace {

using testing::DoorFixture;

// The repeating alphabet makes a lost, doubled or swapped chunk visible: 65536 leaves 16 when
// divided by 26, so the next chunk starts at a different letter than the one before it.
std::string fileOf(std::size_t size) {
  std::string content;
  for (std::size_t i = 0; i < size; ++i) content.push_back(static_cast<char>('A' + i % 26));
  return content;
}

TEST(DisplayFile, SendsChunksAndLeavesOutTheFinalByte) {
  // What is shown is one byte less than the file, and nothing for an empty file. The number of
  // sends is the shown size divided by 65536, rounded up: 65537 bytes show 65536 in one send,
  // 65538 show 65537 in two.
  struct Case {
    std::size_t size;
    std::size_t shown;
    int sends;
  } cases[] = {{0, 0, 0},         {1, 0, 0},         {2, 1, 1},           {1000, 999, 1},     {65536, 65535, 1},
               {65537, 65536, 1}, {65538, 65537, 2}, {200000, 199999, 4}, {300000, 299999, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DoorFixture f;
    const std::string content = fileOf(c.size);
    f.dir.write("screen.asc", content);
    // The window and the cursor get recognisable values here because DisplayFile must leave both
    // as it found them, whatever the file held.
    f.door->screen().setWindow(1, 23);
    f.door->output().placeCursor(7, 9);
    f.door->DisplayFile("screen.asc");
    EXPECT_EQ(f.port->sent, content.substr(0, c.shown));
    EXPECT_EQ(f.port->sends, c.sends);
    EXPECT_EQ(f.door->output().cursorRow(), 7);
    EXPECT_EQ(f.door->output().cursorColumn(), 9);
    EXPECT_EQ(f.door->screen().windowTop(), 1);
    EXPECT_EQ(f.door->screen().windowBottom(), 23);
  }
}

TEST(DisplayFile, TheLocalCopyIsTheSameBytes) {
  DoorFixture f;
  // The sequence moves to row 2, column 3, which is index 2 in the row's text. The full stop is
  // the final byte and is not drawn, so a blank follows "there".
  f.dir.write("screen.ans", "\x1b[2;3f\x1b[1;33;44mHi there.");
  f.door->DisplayFile("screen.ans");
  EXPECT_EQ(f.door->screen().rowText(2).substr(2, 9), "Hi there ");
  // A cell holds the character in its low byte and the attribute in its high byte. 1;33;44 is
  // bright yellow, 14, on blue, 1, which makes 0x1E.
  EXPECT_EQ(f.door->screen().cell(2, 3), static_cast<LocalScreen::Cell>('H' | (0x1E << 8)));
}

TEST(DisplayFile, StatusRowsComeBackAfterAScreenThatClearsThem) {
  DoorFixture f;
  f.door->caller.nodeNumber = 7;
  f.dir.write("1.ans", "\x1b[2JMenu.");
  f.door->DisplayFile("1.ans");
  EXPECT_EQ(f.door->screen().rowText(24).substr(0, 2), "7 ");
  EXPECT_EQ(f.door->screen().rowText(1).substr(0, 4), "Menu");
}

TEST(DisplayFile, CallerKeysThatStopAndKeysThatDoNot) {
  // One key is taken before each chunk, the first chunk included. "q" therefore stops before
  // anything is sent, while in "aq" the first key lets one chunk of 65536 bytes through and the
  // second stops the rest. The three bytes of F2 count as one key.
  struct Case {
    const char* typed;
    std::size_t shown;
  } cases[] = {{"q", 0},      {"Q", 0},       {"x", 0},      {"X", 0},        {" ", 0},
               {"a", 199999}, {"\r", 199999}, {"aq", 65536}, {"abq", 131072}, {"\x1bOQ", 199999}};  // F2 is no Q
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    DoorFixture f;
    const std::string content = fileOf(200000);
    f.dir.write("screen.asc", content);
    f.port->type(c.typed);
    f.door->DisplayFile("screen.asc");
    EXPECT_EQ(f.port->sent, content.substr(0, c.shown));
  }
}

// On a serial line's small block a stop key typed after the first key acts
// after one block, not after 64 KB.
TEST(DisplayFile, ASmallPortBlockLooksForStopKeysAfterEachOfIt) {
  DoorFixture f;
  // The port's block size sets the size of a chunk, and with it how often keys are looked for.
  f.port->block = 256;
  const std::string content = fileOf(2000);
  f.dir.write("screen.asc", content);
  f.port->type("aq");
  f.door->DisplayFile("screen.asc");
  EXPECT_EQ(f.port->sent, content.substr(0, 256));
  EXPECT_EQ(f.port->sends, 1);
}

TEST(DisplayFile, AnyLocalKeyStops) {
  DoorFixture f;
  f.dir.write("screen.asc", fileOf(600));
  // From the caller a z would let the screen run on, but at the sysop's keyboard it stops the
  // screen before the first byte.
  f.console.press("z");
  f.door->DisplayFile("screen.asc");
  EXPECT_EQ(f.port->sent, "");
}

// In a local run the keyboard types for the caller: its typed keys stop a
// screen as the caller's do, its function keys as the sysop's.
TEST(DisplayFile, ALocalRunsTypingStopsItAsTheCallersDoes) {
  // A function key arrives as a zero byte and a code, so that string needs its length of 2 given;
  // otherwise it would end at the zero byte and be empty.
  const struct {
    std::string key;
    bool stops;
  } cases[] = {{"\r", false}, {"a", false}, {"q", true}, {" ", true}, {std::string("\0D", 2), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    DoorFixture f;
    f.door->caller.localMode = true;
    f.dir.write("screen.asc", "Local screen!");
    f.console.press(c.key);
    f.door->DisplayFile("screen.asc");
    EXPECT_EQ(f.door->screen().rowText(1).substr(0, 12) == "Local screen", !c.stops);
  }
}

TEST(DisplayFile, LocalModeShowsEverythingLocallyAndReadsNoCallerKey) {
  DoorFixture f;
  f.door->caller.localMode = true;
  f.dir.write("screen.asc", "Local screen!");
  f.port->type("q");
  f.door->DisplayFile("screen.asc");
  EXPECT_EQ(f.port->sends, 0);
  // The q still waits in the port's input. Had it been read, it would have stopped the screen.
  EXPECT_EQ(f.port->input.size(), 1u);
  EXPECT_EQ(f.door->screen().rowText(1).substr(0, 13), "Local screen ");
}

TEST(DisplayFile, FindsTheNameAfterTrimmingAndInTheDoorsFolder) {
  // The file is stored in lower case, so the last name is found only if the search ignores case.
  for (const char* name : {"  brief.asc  ", "brief.asc", "BRIEF.ASC"}) {
    SCOPED_TRACE(name);
    DoorFixture f;
    f.dir.write("brief.asc", "Brief!");
    f.door->DisplayFile(name);
    EXPECT_EQ(f.port->sent, "Brief");
  }
}

// A small screen shown again comes from memory while its file keeps its size
// and time; any change to either is read anew, and a large screen always is.
TEST(DisplayFile, ASmallScreenIsKeptWhileItsSizeAndTimeStay) {
  using std::filesystem::file_time_type;
  struct Case {
    const char* name;
    std::size_t size;
    std::string replacement;  // written over the file before the second showing
    bool sameTime;            // its time put back as it was
    bool kept;
  };
  // "Menu one." and "Menu two." are both 9 bytes long, so the size cannot tell them apart and the
  // file time decides. "Menu three." has 11 bytes and is read anew even with the old time.
  const std::string small = "Menu one.";
  const Case cases[] = {
      {"same size and time", small.size(), "Menu two.", true, true},
      {"a newer time", small.size(), "Menu two.", false, false},
      {"another size", small.size(), "Menu three.", true, false},
      {"a large screen", 70000, fileOf(69999) + "!", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    const std::string first = c.size == small.size() ? small : fileOf(c.size);
    f.dir.write("menu.ans", first);
    // The time is noted before the file is overwritten and set explicitly afterwards, so the
    // outcome does not depend on how fast the two writes follow each other.
    const file_time_type written = std::filesystem::last_write_time(f.dir / "menu.ans");
    f.door->DisplayFile("menu.ans");
    f.dir.write("menu.ans", c.replacement);
    std::filesystem::last_write_time(f.dir / "menu.ans", c.sameTime ? written : written + std::chrono::seconds(1));
    f.port->sent.clear();
    f.door->DisplayFile("menu.ans");
    const std::string& shown = c.kept ? first : c.replacement;
    EXPECT_EQ(f.port->sent, shown.substr(0, shown.size() - 1));
  }
  // A kept copy must not outlive its file: once the file is removed, the second showing reports it
  // as missing.
  DoorFixture gone;
  gone.dir.write("menu.ans", small);
  gone.door->DisplayFile("menu.ans");
  std::filesystem::remove(gone.dir / "menu.ans");
  gone.port->sent.clear();
  gone.door->DisplayFile("menu.ans");
  EXPECT_NE(gone.port->sent.find("File not found!"), std::string::npos);
}

TEST(DisplayFile, MissingFileIsReportedCentredWithABell) {
  for (const char* name : {"missing.ans", "", "   "}) {
    SCOPED_TRACE(name);
    DoorFixture f;
    f.door->DisplayFile(name);
    // The first line break leads from row 1 to row 2, the last one to row 3. The message is 15
    // characters long, so half of the remaining 65 columns is 32.5, and it starts in column 32.
    EXPECT_EQ(f.port->sent, "\r\n\x1b[2;32f\x1b[1;31;40mFile not found!\x1b[0m\a\r\n");
    EXPECT_EQ(f.clock.sleptSeconds, 2);
    EXPECT_EQ(f.door->output().cursorRow(), 3);
  }
}

// Nobody writes into a FIFO named like a screen: it is not waited for.
TEST(DisplayFile, AFifoIsNoScreenFile) {
  DoorFixture f;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, so a
  // DisplayFile that simply opened the name would hang here.
  ASSERT_EQ(mkfifo((f.dir / "brief.asc").c_str(), 0600), 0);
  f.door->DisplayFile("brief.asc");
  EXPECT_NE(f.port->sent.find("File not found!"), std::string::npos) << f.port->sent;
}

TEST(PressEnter, AnsiPromptIsClearedAndTheCursorRestored) {
  struct Case {
    int row, column;
    const char* before;  // sent ahead of the first clear
    int rowAfter, columnAfter;
  } cases[] = {{23, 40, "\r\n\r\n", 23, 1}, {10, 5, "", 10, 5}};
  // The same clearing of row 23 is expected before the prompt and again after the answer.
  const std::string clear = "\x1b[23;1f\x1b[0;30;40m\x1b[0m\x1b[1;37;40m\x1b[0K\x1b[23;1f\x1b[0;30;40m\x1b[0m";
  // The prompt is 27 characters long, blanks at both ends included. Starting in column 26 it ends
  // in column 52, which is why the input prompt stands at column 53.
  const std::string prompt =
      "\x1b[23;26f\x1b[1;31;40m Press (\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER\x1b[0m"
      "\x1b[1;31;40m) to Continue \x1b[0m";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    DoorFixture f;
    f.door->output().placeCursor(c.row, c.column);
    f.port->type("typed\r");
    f.door->PressEnter();
    // The empty input prompt follows at the prompt's end; nothing typed is echoed.
    const std::string inputPrompt = "\x1b[23;53f\x1b[1;36;40m\x1b[0m";
    EXPECT_EQ(f.port->sent, c.before + clear + prompt + inputPrompt + clear);
    EXPECT_EQ(f.door->output().cursorRow(), c.rowAfter);
    EXPECT_EQ(f.door->output().cursorColumn(), c.columnAfter);
    EXPECT_FALSE(f.door->input().keepsOpen());
  }
}

TEST(PressEnter, TheLocalScreenDoesNotScroll) {
  DoorFixture f;
  // Row 1 would be the first to disappear if the prompt on row 23 or the Enter key made the screen
  // scroll.
  f.door->PrintText("Top line", {.foreground = 15, .row = 1, .column = 1});
  f.port->type("\r");
  f.door->PressEnter();
  EXPECT_EQ(f.door->screen().rowText(1).substr(0, 8), "Top line");
}

TEST(PressEnter, PlainPromptStaysOnItsOwnLine) {
  struct Case {
    int row;
    const char* before;
    int rowAfter;
  } cases[] = {{23, "\r\n", 23}, {10, "\r\n", 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    DoorFixture f(false);
    f.door->output().placeCursor(c.row, 30);
    f.port->type("typed\r");
    f.door->PressEnter();
    // Without ANSI there is no way back to an earlier position, so the prompt goes on a new line
    // and stays there. 27 blanks and 27 characters of prompt take 54 columns, which leaves the
    // cursor in column 55.
    EXPECT_EQ(f.port->sent, std::string(c.before) + std::string(27, ' ') + " Press (ENTER) to Continue ");
    EXPECT_EQ(f.door->output().cursorRow(), c.rowAfter);
    EXPECT_EQ(f.door->output().cursorColumn(), 55);
  }
}

}  // namespace
}  // namespace vinylorn
