/*
 * Drives the main menu and the program start with a fake port, console and clock, and checks what
 * the caller, the node listing and the sysop get to see. Keys are mostly fed from the clock's hook
 * or by typeWhenWaiting, so each arrives once the door waits for input. The menu loop ends by
 * throwing ProgramEnd, which the tests catch or expect before they look at the collected output. A
 * fixture shared by several cases must have its output or published statuses cleared between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/app/app_fixture.h"
#include "tests/support/door_inner_steps.h"

namespace vinylorn::testing {
namespace {

// Letter case and leading blanks do not matter, but a leading tab, a trailing blank or a further
// word makes it something else than the command.
TEST(DeletionCommand, OnlyTheWordAloneAfterLeadingBlanks) {
  const struct {
    const char* line;
    bool deletion;
  } cases[] = {{"DELETE", true},   {"delete", true},           {"   DeLeTe", true},
               {"DELETE ", false}, {"DELETE X", false},        {"DELETED", false},
               {"", false},        {"door.cfg DELETE", false}, {"\tDELETE", false}};
  for (const auto& c : cases) EXPECT_EQ(isDeletionCommand(c.line), c.deletion) << "'" << c.line << "'";
}

// Both menu files exist with different texts, so the output tells which one was picked.
struct MainMenuTest : ::testing::Test {
  AppFixture f;
  MainMenuTest() {
    DoorInnerSteps::useStartUp(*f.door, {.localRun = true});  // the exit then needs no drop file
    f.dir.write("1.ans", "ANSI MENU SCREEN\n");
    f.dir.write("1.asc", "PLAIN MENU SCREEN\n");
  }
  // Runs the menu on the keys until it ends; true when it ended by quitting.
  bool run() {
    try {
      // Quitting arrives as ProgramEnd with status 0. Another status, or a plain return from the
      // menu, counts as failure.
      f.app.showMainMenu();
    } catch (const ProgramEnd& end) {
      return end.status == 0;
    }
    return false;
  }
};

TEST_F(MainMenuTest, OtherRepliesRedrawTheWholeMenu) {
  // After the four keys the caller waits until the reply times out; then quits.
  const char* keys[] = {"8", "0", "\r", " "};
  std::size_t next = 0;
  f.clock.onAdvance = [&] {
    // Feeds one key at a time, so each reply gets its own drawing of the menu.
    if (!f.port->input.empty()) return;
    if (next < std::size(keys))
      f.port->type(keys[next++]);
    else if (occurrences(f.port->sent, "Other Commands") == 6)
      f.port->type("q");
  };
  ASSERT_TRUE(run());
  const std::string sent = f.port->take();
  // One first drawing, four after the keys and one after the time-out make six. The q is held back
  // until the sixth prompt has been sent, or the time-out would not be reached.
  EXPECT_EQ(occurrences(sent, "ANSI MENU SCREEN"), 6);
  EXPECT_EQ(occurrences(sent, "\x1b[23;4f"), 6);
  EXPECT_EQ(occurrences(sent, "\x1b[2J"), 7);
  // The reply that timed out accounts for these waits.
  EXPECT_GE(f.clock.waits, 180);
}

TEST_F(MainMenuTest, EachFeatureTellsTheListingWhereTheCallerIs) {
  f.writeRecords({musicRecord("Album 1", "Artist", 1980, "Rock"), musicRecord("Album 2", "Artist", 1981, "Rock"),
                  musicRecord("Album 3", "Artist", 1982, "Rock")});
  struct Case {
    std::vector<std::string> keys;
    std::vector<std::string> activities;
  };
  // The first case opens record 2, moves on to 3 with n, returns to the menu with q and ends the
  // program with Q.
  const Case cases[] = {
      {{"1", "2\r", "x", "n", "x", "q", "Q"}, {"main menu", "browsing record 2", "browsing record 3", "main menu"}},
      {{"1", "1\r", "x", "D", "A\r", "x", "q", "Q"},
       {"main menu", "browsing record 1", "a transfer", "browsing record 1", "main menu"}},
      {{"3", "\r", "Q"}, {"main menu", "a search", "main menu"}},
      {{"A", "/Q\r", "Q"}, {"main menu", "add listing", "main menu"}},
      {{"7", "N", "Q"}, {"main menu", "trivia", "main menu"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys[0]);
    // The fixture serves all the cases, so statuses of the case before must go.
    f.monitors.published.clear();
    f.typeWhenWaiting(c.keys);
    ASSERT_TRUE(run());
    std::vector<std::string> activities;
    // Repeats of the same activity in a row are folded into one, so the test fixes the order of
    // activities and not how often each is published.
    for (const NodeStatus& status : f.monitors.published)
      if (activities.empty() || activities.back() != status.activity) activities.push_back(status.activity);
    EXPECT_EQ(activities, c.activities);
  }
}

TEST_F(MainMenuTest, KeysStartTheirFeatures) {
  const struct {
    const char* key;
    const char* shows;
  } cases[] = {
      {"1", "No Records."},
      {"2", " Enter Album Name to Search For : "},
      {"3", " Enter Name to Search For : "},
      {"4", " Enter Whole/Partial Song Name to Search For : "},
      {"5", " Enter Year (example: 1984) to Search For : "},
      {"6", " Enter Genre (example: Rock) to Search For : "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // The return leaves the feature's prompt and Q then quits the menu, which is why the menu
    // screen is expected twice. No records are written here, hence the answer to key 1.
    f.typeWhenWaiting({c.key, "\r", "Q"});
    ASSERT_TRUE(run());
    const std::string sent = f.port->take();
    EXPECT_NE(sent.find(c.shows), std::string::npos);
    EXPECT_EQ(occurrences(sent, "ANSI MENU SCREEN"), 2);
  }
}

TEST(MainMenuPlain, APlainCallerSeesThePlainMenuFile) {
  // The argument false makes a caller without ANSI, for whom not one escape character may be sent.
  AppFixture f(false);
  DoorInnerSteps::useStartUp(*f.door, {.localRun = true});
  f.dir.write("1.ans", "ANSI MENU SCREEN\n");
  f.dir.write("1.asc", "PLAIN MENU SCREEN\n");
  f.typeWhenWaiting({"q"});
  EXPECT_THROW(f.app.showMainMenu(), ProgramEnd);
  const std::string sent = f.port->take();
  EXPECT_NE(sent.find("PLAIN MENU SCREEN"), std::string::npos);
  EXPECT_EQ(sent.find("ANSI MENU"), std::string::npos);
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
}

// A local run from the start: the sysop's keys drive it, and each screen is
// read off the local screen while the door waits for a key.
TEST(StartApplication, ALocalRunShowsTheOpeningScreensThenTheMenu) {
  AppFixture f;
  f.dir.write("brief.ans", "THE BRIEF SCREEN\r\nITS SECOND LINE\r\n");
  f.dir.write("1.ans", "THE MENU SCREEN\n");
  std::vector<std::string> screens;
  const char* keys[] = {"\r", "\r", "q"};
  f.clock.onAdvance = [&] {
    // Acts when the door has used up the last key, and stops after three screens.
    if (!f.console.keys.empty() || screens.size() == std::size(keys)) return;
    std::string rows;
    for (int row = 1; row <= 23; ++row) rows += f.door->screen().rowText(row) + "\n";
    // The number of screens saved so far picks the next key, so this must come before the new
    // screen is added: return, return, then q.
    f.console.press(keys[screens.size()]);
    screens.push_back(rows);
  };
  EXPECT_THROW(f.app.startApplication("LOCAL"), ProgramEnd);
  // The hook refers to locals that are destroyed before the fixture, so it is taken off here.
  f.clock.onAdvance = nullptr;

  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(f.door->caller.doorTitle, "Marrowick's Vinylorn ");
  EXPECT_EQ(f.door->caller.doorVersion, "1.0");
  EXPECT_NE(screens[0].find(std::string(79, '=')), std::string::npos);
  EXPECT_NE(screens[0].find("Vinylorn"), std::string::npos);
  EXPECT_NE(screens[0].find("1.0"), std::string::npos);
  EXPECT_NE(screens[0].find("The Artists, Songs and Names listed in this database are copyrighted"), std::string::npos);
  EXPECT_NE(screens[0].find(" PD files."), std::string::npos);
  EXPECT_NE(screens[1].find("ITS SECOND LINE"), std::string::npos);
  EXPECT_EQ(screens[1].find("PD files."), std::string::npos);
  EXPECT_NE(screens[2].find("THE MENU SCREEN"), std::string::npos);
  // The text ends with a line break, so the search starts one character before it and finds the
  // break in front of row 23.
  const std::string promptRow = screens[2].substr(screens[2].rfind('\n', screens[2].size() - 2) + 1);
  // Offset 3 is column 4, the place the cursor is sent to for the prompt.
  EXPECT_EQ(promptRow.substr(3, 22), "\xFE Other Commands - [Q]");
  EXPECT_TRUE(f.door->caller.ansiMode);
  EXPECT_TRUE(f.door->caller.colourMode);
}

// Anyone who may write in the folder may replace the data files or point
// them elsewhere: the sysop hears of it, in HNGWAY.ERR and on stderr.
TEST(StartApplication, AFolderWritableByEveryUserIsWarnedOf) {
  using std::filesystem::perms;
  // With the sticky bit, other users may add files but not remove or rename those of someone else,
  // so just the last mode calls for the warning.
  for (const perms mode : {perms::owner_all, perms::all | perms::sticky_bit, perms::all}) {
    const bool open = mode == perms::all;
    AppFixture f;
    std::filesystem::permissions(f.dir.path(), mode);
    f.clock.onAdvance = [&] {
      if (f.console.keys.empty()) f.console.press("q");
    };
    EXPECT_THROW(f.app.startApplication("LOCAL"), ProgramEnd);
    const std::string log = f.dir.read("HNGWAY.ERR");
    SCOPED_TRACE(log);
    // rfind from position 0 matches at the very start or not at all, so the warning must open the
    // log.
    EXPECT_EQ(log.rfind("Hingeway: WARNING the data folder ", 0) == 0, open);
    EXPECT_EQ(f.door->sysop().warningNote().find("is writable by every user") != std::string::npos, open);
  }
}

}  // namespace
}  // namespace vinylorn::testing
