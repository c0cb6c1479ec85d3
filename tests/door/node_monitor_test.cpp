/*
 * Checks what a sysop gets who follows a node from a monitor instead of the local keyboard: keys,
 * screen frames, chat, shell and the node's listing. A fake endpoint plays the monitors' part:
 * tests press keys on it by monitor number, and it records the frames and status records the door
 * publishes. The chat and shell tests happen inside one menu reply, where the clock's onAdvance
 * hook acts for the caller and the sysop second by second. The last tests cover an endpoint that
 * cannot be opened or whose node is taken.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "door/node_monitor.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_inner_steps.h"

namespace vinylorn::testing {
namespace {

// What the caller's terminal prints: the text without the ANSI sequences.
std::string printed(const std::string& sent) {
  // The echo puts cursor and colour sequences around typed letters, so a typed word can be found
  // in the sent bytes once these are removed.
  return std::regex_replace(sent, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), "");
}

// A one-key reply, as the main menu reads it.
void menuReply(Door& door) {
  door.LineInput({.maximumLength = 1,
                  .timeOut = 180,
                  .echoForeground = 7,
                  .endAtMaximum = true,
                  .prompt = "Choice: ",
                  .promptForeground = 7,
                  .echo = true});
}

struct NodeMonitorTest : ::testing::Test {
  // The references below are bound to this fixture's parts, so f has to stay the first member.
  DoorFixture f;
  Door& door = *f.door;
  CallerRecord& caller = door.caller;
  FakeMonitorEndpoint& monitors = f.monitors;

  NodeMonitorTest() {
    caller.dropFilePath = (f.dir / "DOOR.SYS").string();
    // Starting at the present minute means no time is used yet, so the minutes left can be worked
    // out from the sysop's adjustment.
    caller.doorStartMinute = door.watch().MinuteOfDay();
  }

  void reply() { menuReply(door); }
};

TEST_F(NodeMonitorTest, AMonitorsKeysAreSysopKeysAndItsTypingIsTheSysopsAsAtTheKeyboard) {
  monitors.pressExtended(1, scan::up);
  monitors.pressExtended(1, scan::up);
  monitors.pressExtended(2, scan::right);
  monitors.press(2, "7");
  reply();
  EXPECT_EQ(caller.sysopTimeAdjust, -10);
  // The adjustment is subtracted: 60 minutes less -10 leave 70, which columns 71 to 73 of row 25
  // show.
  EXPECT_EQ(caller.minutesLeft, 70);
  EXPECT_EQ(door.screen().rowText(25).substr(70, 3), " 70");
  EXPECT_EQ(caller.securityLevel, 1);
  EXPECT_EQ(door.input().text(), "7");
  // The arrows are not input; only the typed key reached the caller's line.
  EXPECT_EQ(f.port->sent.find("\x1b[A"), std::string::npos);
}

TEST_F(NodeMonitorTest, MonitorsAreShownTheLocalScreenAsItChanges) {
  door.ClearScreen(0);
  door.PrintText("Browsing record 12", {.foreground = 14, .background = 1, .row = 5, .column = 1});
  ASSERT_FALSE(monitors.frames.empty());
  EXPECT_EQ(monitors.frames.back(), door.screen().cells());
}

TEST_F(NodeMonitorTest, AChatFromAMonitorCarriesBothSidesTypingAndEndsWithItsEsc) {
  door.setActivity("browsing record 3");
  monitors.pressExtended(1, scan::f10);
  int waits = 0;
  f.clock.onAdvance = [&] {
    // Each second waited plays the next step of the script. The F10 pressed before is handled
    // ahead of the first wait, so the activity already reads chat in step 1. The 2 waits for step
    // 4, after Esc has ended the chat, because it is meant for the menu prompt.
    switch (++waits) {
      case 1:
        EXPECT_EQ(monitors.published.back().activity, "chat");
        for (char c : std::string("hello caller\r")) monitors.press(1, std::string(1, c));
        break;
      case 2:
        f.port->type("hi sysop\r");
        break;
      case 3:
        monitors.press(1, "\x1b");
        break;
      case 4:
        f.port->type("2");
        break;
    }
  };
  reply();
  EXPECT_NE(f.port->sent.find("Sysop CHAT active at"), std::string::npos);
  EXPECT_NE(printed(f.port->sent).find("hello caller"), std::string::npos);
  EXPECT_TRUE(monitors.everShowed("hi sysop"));
  EXPECT_NE(f.port->sent.find("Sysop CHAT ended at"), std::string::npos);
  EXPECT_EQ(door.input().text(), "2");  // the call goes on at the same prompt
  EXPECT_EQ(monitors.published.back().activity, "browsing record 3");
}

TEST_F(NodeMonitorTest, TheShellRunsAtTheTerminalWhoseF5WasPressed) {
  struct Case {
    const char* what;
    bool fromMonitor;
    bool localTerminal;
  };
  for (Case c : {Case{"a monitor, no local terminal", true, false},
                 Case{"a monitor beside the local terminal", true, true}, Case{"the local keyboard", false, true}}) {
    SCOPED_TRACE(c.what);
    DoorFixture fresh;
    Door& d = *fresh.door;
    fresh.console.terminal = c.localTerminal;
    d.caller.doorStartMinute = d.watch().MinuteOfDay();
    // The monitor's shell lasts five polls, which is why the caller's Enter below comes in the
    // sixth second and Q later still.
    fresh.monitors.shellPolls = 5;
    if (c.fromMonitor)
      fresh.monitors.pressExtended(4, scan::f5);
    else
      fresh.console.pressExtended(scan::f5);
    fresh.processes.onRun = [&](const std::vector<std::string>&) {
      // The local shell runs within this call and takes no fake seconds, so the Enter for the
      // pause after it is queued here.
      fresh.port->type("\r");
      return 0;
    };
    int waits = 0;
    fresh.clock.onAdvance = [&] {
      // The caller answers the pause once the shell is over.
      if (++waits == 6 && c.fromMonitor) fresh.port->type("\r");
      if (waits == 8) fresh.port->type("Q");
    };
    menuReply(d);

    const std::string sent = fresh.port->sent;
    EXPECT_LT(sent.find("Sysop has exited to DOS ..."), sent.find("I'm back. Thanks for waiting!"));
    EXPECT_EQ(d.input().text(), "Q");
    if (c.fromMonitor) {
      EXPECT_EQ(fresh.monitors.shellMonitor, 4);
      EXPECT_EQ(fresh.monitors.shellFolder, std::filesystem::canonical(fresh.dir.path()).string());
      EXPECT_EQ(fresh.monitors.shellPolls, -1);  // waited until it ended
      // A monitor's shell starts no process through the door's own runner and does not suspend the
      // local console, even when a local terminal is present.
      EXPECT_TRUE(fresh.processes.runs.empty());
      EXPECT_EQ(fresh.console.suspends, 0);
    } else {
      EXPECT_EQ(fresh.monitors.shellMonitor, 0);
      EXPECT_EQ(fresh.processes.runs.size(), 1u);
    }
  }
}

TEST_F(NodeMonitorTest, AMonitorGoneBeforeItsShellStartsLeavesTheCallerWaitingOnlyForEnter) {
  monitors.monitorAttached = false;
  monitors.pressExtended(2, scan::f5);
  int waits = 0;
  // There is no shell to wait for, so the Enter of the first second answers the pause and a later
  // Q answers the menu.
  f.clock.onAdvance = [&] { f.port->type(++waits == 1 ? "\r" : "Q"); };
  reply();
  EXPECT_NE(f.port->sent.find("I'm back. Thanks for waiting!"), std::string::npos);
  EXPECT_EQ(door.input().text(), "Q");
}

TEST_F(NodeMonitorTest, AMonitorsKeyEndsTheWaitsThatALocalKeyEnds) {
  monitors.press(1, " ");
  DoorInnerSteps::pauseSeconds(door, 5, true);
  // The key was queued beforehand, so at most one of the five seconds may pass. It is used up, as
  // a local key would be.
  EXPECT_LE(f.clock.waits, 1);
  EXPECT_TRUE(monitors.keys.empty());
}

TEST_F(NodeMonitorTest, FlushingTheSysopsKeysFlushesTheMonitorsToo) {
  monitors.press(1, "a");
  door.FlushInput(1);  // the caller's line only
  EXPECT_EQ(monitors.keys.size(), 1u);
  // Mode 2 clears the sysop's side, where the monitors' keys belong with the local keyboard's.
  door.FlushInput(2);
  EXPECT_TRUE(monitors.keys.empty());
}

TEST_F(NodeMonitorTest, TheListingLearnsTheCallerTheMinutesLeftAndWhereTheCallerIs) {
  caller.callerName = "J\x82R\x99ME BL\x84";  // CP437: JéRÖME BLä
  caller.nodeNumber = 12;
  door.sysop().openNodeMonitor();
  ASSERT_FALSE(monitors.published.empty());
  NodeStatus opened = monitors.published.back();
  EXPECT_EQ(opened.node, 12);
  // The name is published in UTF-8, though the caller record keeps it in code page 437.
  EXPECT_EQ(opened.callerName, "J\u00e9R\u00d6ME BL\u00e4");
  EXPECT_EQ(opened.activity, "starting");
  EXPECT_EQ(opened.folder, std::filesystem::canonical(f.dir.path()).string());
  EXPECT_EQ(door.sysop().warningNote(), "");

  door.setActivity("a search");
  EXPECT_EQ(monitors.published.back().activity, "a search");
  caller.sysopTimeAdjust = -15;
  // Drawing the status line works out the minutes left and publishes them: 60 + 15 = 75.
  door.sysop().DrawStatusLine();
  EXPECT_EQ(monitors.published.back().minutesLeft, 75);

  {
    // The activity lasts as long as this object, whose end of scope puts the former one back. It
    // needs a name, since a temporary would end on the same line.
    const CallerActivity transfer(door, "a transfer");
    EXPECT_EQ(monitors.published.back().activity, "a transfer");
  }
  EXPECT_EQ(monitors.published.back().activity, "a search");
}

TEST_F(NodeMonitorTest, ANodeThatCannotOfferItsSocketSaysWhyAndTheCallGoesOn) {
  // A plain problem goes to the warning note and leaves the log file uncreated.
  monitors.opening.problem = "create monitor folder monitor: Permission denied";
  door.sysop().openNodeMonitor();
  EXPECT_EQ(door.sysop().warningNote(),
            "vinylorn: no node monitor (create monitor folder monitor: Permission denied)\n");
  EXPECT_FALSE(f.dir.exists("HNGWAY.ERR"));
}

TEST_F(NodeMonitorTest, AFolderAnotherUserCouldPlantFilesInIsRefusedInTheLogToo) {
  // The true is what differs from a plain problem: it sends the same text to the log as well as to
  // the note.
  monitors.opening = {"monitor folder /bbs/monitor refused: others may write in it (mode 0777)", true, {}};
  door.sysop().openNodeMonitor();
  EXPECT_EQ(door.sysop().warningNote(),
            "vinylorn: no node monitor (monitor folder /bbs/monitor refused: others may write in it (mode 0777))\n");
  EXPECT_TRUE(f.dir.read("HNGWAY.ERR")
                  .starts_with("Hingeway: WARNING no node monitor (monitor folder /bbs/monitor refused: others may "
                               "write in it (mode 0777))  ON "))
      << f.dir.read("HNGWAY.ERR");
}

TEST_F(NodeMonitorTest, ASecondDoorOfTheSameNodeSaysTheNodeIsTakenAndRunsUnderANameOfItsOwn) {
  // A taken node is reported as a warning in the note and in the log, without the words used when
  // there is no monitor.
  monitors.opening.taken = "node 1 is taken by another door (pid 42, caller ANN); this door is node 1-2";
  door.sysop().openNodeMonitor();
  EXPECT_EQ(door.sysop().warningNote(),
            "vinylorn: warning: node 1 is taken by another door (pid 42, caller ANN); this door is node 1-2\n");
  EXPECT_TRUE(f.dir.read("HNGWAY.ERR").starts_with("Hingeway: WARNING node 1 is taken by another door"))
      << f.dir.read("HNGWAY.ERR");
}

}  // namespace
}  // namespace vinylorn::testing
