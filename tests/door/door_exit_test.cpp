/*
 * Checks the ways a run of the door ends: the orderly DoorExit, a caller lost in the middle of it,
 * and ReportFailure. Both calls leave by throwing ProgramEnd, which endStatus catches, so the test
 * can look afterwards at the bytes sent, the local screen and the files in the fixture's folder.
 * An orderly exit gives status 0 and hands back the drop file, while a failure gives another
 * status, writes log lines and leaves the drop file alone. The big-letter banner and the sysop's
 * log are tested directly as well.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/failure.h"
#include "door/door.h"
#include "door/pc_font.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_inner_steps.h"

namespace vinylorn {
namespace {

using testing::DoorFixture;

// The exit status of an operation that ends the run.
template <typename Action>
int endStatus(Action action) {
  try {
    action();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
  // An action that returns normally fails the test here, so callers that ignore the returned
  // status still notice it.
  ADD_FAILURE() << "the run did not end";
  return -1;
}

// What a terminal shows of the bytes: escape sequences removed.
std::string visible(const std::string& bytes) {
  // Line breaks and other control bytes stay in; what goes are the sequences that would otherwise
  // split a sentence at each change of colour.
  return std::regex_replace(bytes, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
}

// Columns count from 1 as on the screen, positions in the row's text from 0.
std::string rowAt(const Door& door, int row, int column, std::size_t length) {
  return door.screen().rowText(row).substr(static_cast<std::size_t>(column - 1), length);
}

std::string screenText(const Door& door) {
  std::string text;
  // The line break after each row keeps a search from matching text that runs from one row into
  // the next.
  for (int row = 1; row <= LocalScreen::rows; ++row) text += door.screen().rowText(row) + "\n";
  return text;
}

// GoogleTest builds a new object for each test, so the door's memory of having already exited does
// not carry over from one test to the next. Tests that loop over several exits need a separate
// DoorFixture for each round for the same reason.
class Exit : public ::testing::Test {
 protected:
  Exit() {
    f.door->caller.dropFilePath = (f.dir.path() / "DOOR.SYS").string();
    // The blanks around the name are there on purpose: the farewell has to show it trimmed, as
    // "Test BBS reloads".
    f.door->caller.bbsName = "  Test BBS  ";
  }
  DoorFixture f;
};

TEST_F(Exit, LocalRunReturnsToDosWithoutFarewellOrDropFile) {
  // "Y" asks for the farewell and "N" does not, but a local run ends the same way with either.
  for (const char* option : {"Y", "N"}) {
    SCOPED_TRACE(option);
    DoorFixture local;
    DoorInnerSteps::useStartUp(*local.door, {.localRun = true});
    local.door->caller.localMode = true;
    local.door->caller.dropFileType = DropFileType::None;
    EXPECT_EQ(endStatus([&] { local.door->DoorExit(option); }), 0);
    EXPECT_NE(screenText(*local.door).find("Returning you to DOS"), std::string::npos);
    EXPECT_EQ(screenText(*local.door).find("Thank you"), std::string::npos);
    EXPECT_TRUE(local.port->sent.empty());
    EXPECT_FALSE(local.dir.exists("DOOR.SYS"));
  }
}

TEST_F(Exit, FarewellForPlainCallersIsPaddedByHalfEvenRounding) {
  // The padding is half of what the measured line leaves of 80 columns, with a tie going to the
  // even number. The measure stops at 78, so a line of 120 characters still gets one blank instead
  // of a negative count, and its title is sent uncut.
  struct Case {
    std::string title;
    std::size_t thanksPad;
  } cases[] = {
      {"Marrowick's Vinylorn ", 20},  // 41 measured: 19.5 goes to 20
      {std::string(20, 'T'), 20},     // 40 measured
      {std::string(23, 'T'), 18},     // 43 measured: 18.5 goes to 18
      {std::string(100, 'T'), 1},     // measured as 78
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    DoorFixture plain(false);
    plain.door->caller.dropFilePath = (plain.dir.path() / "DOOR.SYS").string();
    plain.door->caller.bbsName = "  Test BBS  ";
    plain.door->caller.doorTitle = c.title;
    // The lower-case option counts as "Y" too.
    EXPECT_EQ(endStatus([&] { plain.door->DoorExit("y"); }), 0);
    // "PLEASE WAIT WHILE Test BBS RELOADS." is 35 long: 22.5 goes to 22.
    const std::string expected = "\r\n" + std::string(c.thanksPad, ' ') + "Thank you for using " + c.title +
                                 "\r\n\r\n" + std::string(22, ' ') + "Please wait while Test BBS reloads. \r\n";
    EXPECT_EQ(plain.port->sent, expected);
  }
}

TEST_F(Exit, FarewellForAnsiCallersIsCentredInColour) {
  EXPECT_EQ(endStatus([&] { f.door->DoorExit("Y"); }), 0);
  // The patterns below leave the row open and fix only the column and the colour.
  const std::string sent = f.port->sent;
  // "Thank you for using Marrowick's Vinylorn " is 41 long: column 19.
  EXPECT_TRUE(std::regex_search(sent, std::regex("\x1b\\[\\d+;19f\x1b\\[1;33;40mThank you for using ")));
  EXPECT_NE(sent.find("\x1b[1;31;40mMarrowick's Vinylorn "), std::string::npos);
  // "Please wait while Test BBS reloads." is 35 long: column 22.
  EXPECT_TRUE(std::regex_search(sent, std::regex("\x1b\\[\\d+;22f\x1b\\[1;36;40mPlease wait while ")));
  EXPECT_NE(sent.find("\x1b[1;35;40mTest BBS"), std::string::npos);
  // The name of the BBS has its own colour, so the sentence can be found in one piece only after
  // the sequences are removed.
  EXPECT_NE(visible(sent).find("Please wait while Test BBS reloads. "), std::string::npos);
}

TEST_F(Exit, OrderlyExitWritesTheDropFileAndReleasesThePort) {
  for (const char* option : {"Y", "N"}) {
    SCOPED_TRACE(option);
    DoorFixture run;
    run.door->caller.dropFilePath = (run.dir.path() / "DOOR.SYS").string();
    EXPECT_EQ(endStatus([&] { run.door->DoorExit(option); }), 0);
    EXPECT_TRUE(run.dir.exists("DOOR.SYS"));
    EXPECT_EQ(run.port->closes, 1);
    // The option decides about the farewell alone; the drop file and the single close of the port
    // are the same for both.
    EXPECT_EQ(visible(run.port->sent).find("Thank you") != std::string::npos, option[0] == 'Y');
  }
}

TEST_F(Exit, ExitWithoutADropFileReadShowsTheWriteError) {
  f.door->caller.dropFileType = DropFileType::None;
  std::string shown;
  // The message is gone or overwritten by the time the exit returns, so it is read while the door
  // waits on the fixture's clock. Only the first wait is recorded, because a row's text is not
  // empty even when it shows blanks.
  f.clock.onAdvance = [&] {
    if (shown.empty()) shown = rowAt(*f.door, 20, 20, 27);
  };
  EXPECT_EQ(endStatus([&] { f.door->DoorExit("N"); }), 0);
  EXPECT_EQ(shown, "Error writing System File!!");
  // The shift binds tighter than the or, so this is the character in the low byte and attribute
  // 207 in the high byte. It is the top left pixel of the banner.
  EXPECT_EQ(f.door->screen().cell(8, 20), ('#' | 207 << 8));
  EXPECT_FALSE(f.dir.exists("DOOR.SYS"));
}

TEST_F(Exit, DoorExitRunsAtMostOnce) {
  EXPECT_EQ(endStatus([&] { f.door->DoorExit("Y"); }), 0);
  // The traces of the first exit are wiped so that a second farewell or a second drop file would
  // show. The second call must still end the run with status 0.
  std::filesystem::remove(f.dir / "DOOR.SYS");
  f.port->take();
  EXPECT_EQ(endStatus([&] { f.door->DoorExit("Y"); }), 0);
  EXPECT_TRUE(f.port->sent.empty());
  EXPECT_FALSE(f.dir.exists("DOOR.SYS"));
  EXPECT_EQ(f.port->closes, 1);
}

// A caller who hangs up at the first byte of the farewell: the carrier-loss
// event runs in the middle of the exit.
class HangingUpPort final : public Port {
 public:
  explicit HangingUpPort(Door& door) : door_(door) {}
  void open() override {}
  void close() override { ++closes; }
  void purgeInput() override {}
  bool dataWaiting() override { return false; }
  int readChar() override { return 0; }
  bool carrierLost() override { return gone; }
  void sendText(std::string_view) override {
    // Text sent after the hang-up is dropped and not counted, so one send is all the test may
    // find.
    if (gone) return;
    ++sends;
    // The flag has to be set before the event runs: the event may send through this same port, and
    // would otherwise start another hang-up from within the first.
    gone = true;
    DoorInnerSteps::OnCarrierLost(door_);
  }
  void flush() override {}
  int pollDescriptor() const override { return -1; }
  std::unique_ptr<TransferLine> transferLine() override { return nullptr; }
  bool gone = false;
  int sends = 0, closes = 0;

 private:
  Door& door_;
};

TEST_F(Exit, CallerLostDuringTheFarewellStillGetsTheDropFileWritten) {
  auto port = std::make_unique<HangingUpPort>(*f.door);
  // The reference is taken while the pointer is still here, because the counters are read after
  // the port has been handed to the line.
  HangingUpPort& hangingUp = *port;
  f.door->line().use(std::move(port));
  EXPECT_EQ(endStatus([&] { f.door->DoorExit("Y"); }), 0);
  EXPECT_EQ(hangingUp.sends, 1);
  EXPECT_TRUE(f.dir.exists("DOOR.SYS"));
}

TEST(FailureLogLine, HasTheBlanksOfTheLog) {
  struct Case {
    int code;
    int location;
    const char* line;
  } cases[] = {
      {53, 30, "Hingeway: ERROR #  53  in Line 30  ON 12-21-1995 AT 13:45:10"},
      {5, -1, "Hingeway: ERROR #  5  in Line-1  ON 12-21-1995 AT 13:45:10"},
      {62, 10, "Hingeway: ERROR #  62  in Line 10  ON 12-21-1995 AT 13:45:10"},
  };
  for (const Case& c : cases) {
    DoorFixture f;
    f.clock.set({1995, 12, 21, 13, 45, 10});
    endStatus([&] { f.door->ReportFailure(c.code, c.location); });
    EXPECT_EQ(f.dir.read("HNGWAY.ERR"), std::string(c.line) + "\r\n");
  }
}

TEST_F(Exit, ReportFailureShowsLogsAndEndsWithoutTheDropFile) {
  const int status = endStatus([&] { f.door->ReportFailure(53, 30, "DOOR.SYS: no such file"); });
  EXPECT_NE(status, 0);
  // The text is chosen by the code, here 53. It takes 14 columns and two blanks follow, so
  // "Aborting" starts in column 36, where the colour changes to bright white.
  EXPECT_EQ(rowAt(*f.door, 20, 20, 31), "File not found  Aborting.......");
  EXPECT_EQ(f.door->screen().cell(20, 20) >> 8, 0x8C);  // blinking light red
  EXPECT_EQ(f.door->screen().cell(20, 36) >> 8, 0x0F);
  EXPECT_EQ(f.door->screen().cell(8, 20), ('#' | 207 << 8));
  // The caller gets a general sentence without the code or the file name; those go to the sysop's
  // note and the logs.
  EXPECT_EQ(f.port->sent, "\r\nThe door has a problem and must close. The sysop has been told.\r\n");
  EXPECT_FALSE(f.dir.exists("DOOR.SYS"));
  EXPECT_EQ(f.door->sysop().failureNote().find("DOOR.SYS: no such file") != std::string::npos, true);
  const std::string log = f.dir.read("HNGWAY.ERR");
  // The clock is not set in this test, so the comparison ends at "ON", before the date.
  EXPECT_EQ(log.substr(0, 37), "Hingeway: ERROR #  53  in Line 30  ON");
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  // The detail the fixed line cannot hold goes to the log beside it.
  EXPECT_TRUE(std::regex_match(f.dir.read("vinylorn.log"),
                               std::regex("\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d node 1: File not found "
                                          "\\(error 53 at 30\\): DOOR.SYS: no such file\n")))
      << f.dir.read("vinylorn.log");
}

TEST(ReportFailure, TwoFailuresInTwoRunsLeaveTwoLinesOldestFirst) {
  DoorFixture first;
  first.clock.set({2026, 12, 22, 9, 0, 0});
  endStatus([&] { first.door->ReportFailure(62, 10); });
  DoorFixture second;
  // Copying the log first makes the second run start with the line of the first, so its own line
  // must be appended and not replace the file.
  std::filesystem::copy_file(first.dir / "HNGWAY.ERR", second.dir / "HNGWAY.ERR");
  second.clock.set({2026, 12, 23, 10, 0, 0});
  endStatus([&] { second.door->ReportFailure(12, 7); });
  const std::string log = second.dir.read("HNGWAY.ERR");
  EXPECT_TRUE(std::regex_match(log, std::regex("Hingeway: ERROR #  62  in Line 10  ON 12-22-2026 AT 09:00:0\\d\r\n"
                                               "Hingeway: ERROR #  12  in Line 7  ON 12-23-2026 AT 10:00:0\\d\r\n")))
      << log;
  // Code 12 has no text of its own here and gets the general one.
  EXPECT_EQ(rowAt(*second.door, 20, 20, 15), "Undefined error");
}

TEST_F(Exit, ReportFailureEndsEvenWhenTheLogCannotBeWritten) {
  // A directory of that name makes opening the log fail even for a user whom file permissions
  // would not hold back.
  std::filesystem::create_directory(f.dir / "HNGWAY.ERR");
  EXPECT_NE(endStatus([&] { f.door->ReportFailure(61, 4); }), 0);
  EXPECT_TRUE(std::filesystem::is_directory(f.dir / "HNGWAY.ERR"));
}

TEST_F(Exit, BannerDrawsSetBitsOfThePcGlyphs) {
  // This cell lies in the second row of the "E", at its leftmost pixel, which is clear. The x put
  // there must survive the banner.
  f.door->screen().putCell(9, 20, 'x', 0x07);
  DoorInnerSteps::ShowBanner(*f.door, "ER", "#", 8, 20, 207);
  for (int i = 0; i < 2; ++i) {
    const PcGlyph& glyph = pcFont8x8[static_cast<unsigned char>("ER"[i])];
    for (int r = 0; r < 8; ++r)
      for (int bit = 0; bit < 8; ++bit) {
        // Each glyph takes eight columns, so "E" covers columns 20 to 27 and "R" 28 to 35. The
        // highest bit of a glyph's byte is the leftmost pixel.
        const LocalScreen::Cell cell = f.door->screen().cell(8 + r, 20 + 8 * i + bit);
        const bool set = glyph[static_cast<std::size_t>(r)] & (0x80 >> bit);
        EXPECT_EQ(cell == ('#' | 207 << 8), set) << i << ": " << r << "," << bit;
      }
  }
  // Clear bits leave the cell as it was.
  EXPECT_EQ(f.door->screen().cell(9, 20), 'x' | 0x07 << 8);
  // The "E" of the PC font: a full top bar of seven pixels.
  EXPECT_EQ(rowAt(*f.door, 8, 20, 8), "####### ");
}

TEST_F(Exit, BannerWithoutFillUsesFullBlocksAndStaysOnTheScreen) {
  // Two letters from row 22 and column 75 would reach row 29 and column 90, so the parts beyond
  // the edge have to be left out. What fits is drawn with character 219.
  DoorInnerSteps::ShowBanner(*f.door, "AB", "", 22, 75, 0x1E);
  // The top row of the PC "A" is 0x30: its third and fourth pixels.
  EXPECT_EQ(f.door->screen().cell(22, 77), 219 | 0x1E << 8);
  EXPECT_EQ(f.door->screen().cell(22, 78), 219 | 0x1E << 8);
  EXPECT_NE(f.door->screen().cell(22, 76), 219 | 0x1E << 8);
  for (int row = 1; row <= LocalScreen::rows; ++row) EXPECT_EQ(f.door->screen().rowText(row).size(), 80u);
}

// The sysop's log takes a line from anyone in the door, warnings included,
// dated and with the node, one a line, the older first.
TEST_F(Exit, TheSysopsLogKeepsWarningsAndNotesInOrder) {
  f.clock.set({2026, 12, 31, 23, 37, 21});
  f.door->caller.nodeNumber = 3;
  // A warning goes to both logs, with the word "warning:" in front in the sysop's log. The plain
  // note after it goes to the sysop's log only.
  f.door->LogWarning("folder ./x is writable by all");
  DoorInnerSteps::LogForSysop(*f.door, "zdown.bat: sz not found on PATH");
  EXPECT_EQ(f.dir.read("vinylorn.log"),
            "12-31-2026 23:37:21 node 3: warning: folder ./x is writable by all\n"
            "12-31-2026 23:37:21 node 3: zdown.bat: sz not found on PATH\n");
  // Comparing the whole file shows that the note added nothing here. Lines in this log end in CR
  // LF, those in the sysop's log in LF alone.
  EXPECT_EQ(f.dir.read("HNGWAY.ERR"), "Hingeway: WARNING folder ./x is writable by all  ON 12-31-2026 AT 23:37:21\r\n");
}

}  // namespace
}  // namespace vinylorn
