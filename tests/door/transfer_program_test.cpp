#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/support/door_fixture.h"

namespace vinylorn::testing {
namespace {

const std::vector<std::string> transfer{"/srv/node/xdown.bat", "1", "1407Moon.rec"};

struct TransferTest : ::testing::Test {
  DoorFixture f;
  Door& door = *f.door;

  TransferTest() {
    door.caller.dropFilePath = (f.dir / "DOOR.SYS").string();
    // A transfer that would run ten minutes, each of its seconds one of the fake clock's.
    f.processes.runningSeconds = 600;
    f.processes.tick = [this] { f.clock.advance(1); };
  }

  // True when the transfer ended the call; the run's end status in status.
  bool transferEndsCall(int& status) {
    try {
      door.runTransferProgram(transfer, {});
    } catch (const ProgramEnd& end) {
      status = end.status;
      return true;
    }
    return false;
  }
};

TEST_F(TransferTest, TheTimeLimitEndsTheProgramsGroupAndThenTheCall) {
  // Two minutes on entry fall to one at 13:46:00, which is 50 ticks after 13:45:10 and long before
  // the program's 600 seconds are over.
  door.caller.minutesLeftOnEntry = 2;
  f.clock.setTime(13, 45, 10);  // the door started at 13:45: a minute left at 13:46
  int status = -1;
  ASSERT_TRUE(transferEndsCall(status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(f.processes.groupsEnded, 1);
  EXPECT_EQ(f.clock.now().minute, 46);
  EXPECT_EQ(f.clock.now().second, 1) << "ended a second after the limit, once the caller's receiver was done";
  const std::string sent = f.port->take();
  EXPECT_NE(sent.find("Sorry, but your time has expired!"), std::string::npos) << sent;
  EXPECT_NE(sent.find("Thank you for using"), std::string::npos) << sent;
  EXPECT_TRUE(f.dir.exists("DOOR.SYS"));
}

TEST_F(TransferTest, ACallerGoneDuringTheTransferEndsItAsALostCarrier) {
  int seconds = 0;
  // This replaces the fixture's tick, so it has to advance the clock itself.
  f.processes.tick = [&] {
    f.clock.advance(1);
    if (++seconds == 30) f.port->lost = true;  // a hang-up, a closed connection, the stall bound
  };
  int status = -1;
  ASSERT_TRUE(transferEndsCall(status));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(f.processes.groupsEnded, 1);
  EXPECT_EQ(seconds, 30) << "the caller's end was seen at the next look";
  EXPECT_EQ(f.clock.sleptSeconds, 0) << "no wait for a receiver that is gone";
  EXPECT_NE(door.screen().rowText(10).find("Carrier lost ..."), std::string::npos);
  EXPECT_TRUE(f.dir.exists("DOOR.SYS"));
}

TEST_F(TransferTest, AFinishedTransferGivesTheCallerASecondAndDropsWhatCameMeanwhile) {
  f.processes.runningSeconds = 45;
  f.port->streams = {5, 6, ChildStreams::discarded};
  door.watch().noteActivity(door.watch().SecondsOfDay());
  f.processes.onRun = [&](const std::vector<std::string>&) {
    f.port->type(
        "**\x18"
        "B0100000023be50\r\n");  // the receiver's last header
    return 0;
  };
  int status = -1;
  EXPECT_FALSE(transferEndsCall(status));
  ASSERT_EQ(f.processes.runs, std::vector<std::vector<std::string>>{transfer});
  EXPECT_EQ(f.processes.lastStreams.input, 5);
  EXPECT_EQ(f.processes.lastStreams.output, 6);
  EXPECT_EQ(f.processes.groupsEnded, 0);
  EXPECT_EQ(f.clock.sleptSeconds, 1);
  EXPECT_TRUE(f.port->input.empty());
  EXPECT_EQ(door.watch().lastActivity(), door.watch().SecondsOfDay()) << "the transfer's 45 seconds are no idle time";
}

// A terminal's own dialogue after a transfer (minicom's box) may swallow
// the screen drawn next: at the first wait for a key an ANSI caller's
// terminal is asked for its cursor; its answer confirms the screen, also
// when it follows a key within two seconds, while a key with no answer
// behind it brings the screen again and does nothing else.
TEST_F(TransferTest, TheScreenAfterATransferIsDrawnAgainUnlessTheTerminalAnswers) {
  const struct {
    const char* name;
    bool ansi;
    bool transfer;
    std::vector<std::string> keys;
    bool asked;
    bool drawnAgain;
    const char* entry;
  } cases[] = {
      {"the terminal answers", true, true, {"\x1b[24;1R", "N\r"}, true, false, "N"},
      {"a key, no answer", true, true, {"N", "", "", "P\r"}, true, true, "P"},
      {"a key typed before the terminal answered", true, true, {"N", "\x1b[24;1R", "\r"}, true, false, "N"},
      {"keys typed before the terminal answered", true, true, {"N\r", "\x1b[24;1R"}, true, false, "N"},
      {"a plain caller", false, true, {"N\r"}, false, false, "N"},
      {"no transfer", true, false, {"N\r"}, false, false, "N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture g(c.ansi);
    g.door->caller.dropFilePath = (g.dir / "DOOR.SYS").string();
    if (c.transfer) g.door->runTransferProgram(transfer, {});
    g.door->PrintText("Record Page 2 of 2", {.foreground = 11, .row = 3, .column = 5});
    g.port->take();
    g.clock.onAdvance = [&g, keys = c.keys, next = std::size_t{0}]() mutable {
      if (g.port->input.empty() && next < keys.size()) g.port->type(keys[next++]);
    };
    g.door->LineInput({.maximumLength = 1, .timeOut = 180, .echo = true});
    const std::string sent = g.port->take();
    EXPECT_EQ(g.door->input().text(), c.entry);
    EXPECT_EQ(sent.find("\x1b[6n") != std::string::npos, c.asked) << sent;
    // Drawn again: cleared, and the rows sent from the mirror.
    const std::size_t clear = sent.find("\x1b[2J");
    EXPECT_EQ(clear != std::string::npos, c.drawnAgain) << sent;
    if (clear != std::string::npos) {
      EXPECT_NE(sent.find("ecord Page 2 of 2", clear), std::string::npos) << sent;
    }
  }
}

TEST_F(TransferTest, ALocalRunHasTheProgramOnTheSysopsTerminal) {
  door.caller.localMode = true;
  int status = -1;
  EXPECT_FALSE(transferEndsCall(status));
  EXPECT_EQ(f.processes.lineRuns, 0);
  ASSERT_EQ(f.processes.runs.size(), 1u);
  EXPECT_EQ(f.processes.lastStreams.input, ChildStreams::inherited);
  // The console gives up the terminal once for the program and takes it back once afterwards.
  EXPECT_EQ(f.console.suspends, 1);
  EXPECT_EQ(f.console.resumes, 1);
}

}  // namespace
}  // namespace vinylorn::testing
