/*
 * Checks the door's small shared steps against fakes: key codes, log stamps, pauses, and what
 * reaches the caller and the local screen. A DoorFixture holds a door wired to a fake clock, port,
 * console and process runner, so time passes without real waiting and a test can read back what
 * was sent, held, slept or drawn. Hooks on the fake clock and process runner act while the door
 * waits, which lets a test press a key or look at the port at that very moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/door_fixture.h"
#include "tests/support/door_inner_steps.h"

namespace vinylorn {
namespace {

using testing::DoorFixture;

TEST(KeyCode, FirstCharacterPlus256TimesTheSecond) {
  EXPECT_EQ(keyCode(""), 0);
  EXPECT_EQ(keyCode("\x1b"), 27);
  // A byte above 127 must count as unsigned: 0xE9 gives 233, where a signed char would give -23.
  EXPECT_EQ(keyCode("\xe9"), 0xE9);
  // An extended key is a NUL followed by its scan code, so the result is 0 + 256 * 0x48 = 0x4800.
  // The string is built from a list because a literal would end at the NUL.
  EXPECT_EQ(keyCode(std::string{'\0', static_cast<char>(scan::up)}), 0x4800);
  EXPECT_EQ(keyCode(std::string{'\0', static_cast<char>(scan::f10)}), 0x4400);
}

// The dates and times the logs are stamped with.
TEST(ClockTexts, DateAndTimeWithLeadingZeros) {
  const struct {
    ClockReading reading;
    const char* date;
    const char* time;
  } cases[] = {
      {{1995, 12, 21, 13, 45, 10}, "12-21-1995", "13:45:10"},
      {{2026, 1, 2, 3, 4, 5}, "01-02-2026", "03:04:05"},
  };
  for (const auto& c : cases) {
    DoorFixture f;
    f.clock.set(c.reading);
    f.door->LogWarning("noted");
    EXPECT_EQ(f.dir.read("HNGWAY.ERR"),
              std::string("Hingeway: WARNING noted  ON ") + c.date + " AT " + c.time + "\r\n");
  }
}

TEST(PauseSeconds, WholeSecondsOrUntilALocalKey) {
  DoorFixture plain;
  plain.console.press("k");
  // Without the key option the pause sleeps through and leaves the waiting key in the queue.
  DoorInnerSteps::pauseSeconds(*plain.door, 3, false);
  EXPECT_EQ(plain.clock.sleptSeconds, 3);
  EXPECT_EQ(plain.console.keys.size(), 1u);

  DoorFixture untouched;
  DoorInnerSteps::pauseSeconds(*untouched.door, 4, true);
  EXPECT_EQ(untouched.clock.waits, 4);

  DoorFixture pressed;
  // The key arrives during the first second, so one of the four seconds is waited, and the key is
  // used up.
  pressed.clock.onAdvance = [&] { pressed.console.press("k"); };
  DoorInnerSteps::pauseSeconds(*pressed.door, 4, true);
  EXPECT_EQ(pressed.clock.waits, 1);
  EXPECT_TRUE(pressed.console.keys.empty());
}

// Output the port holds back has gone out whenever the door waits: for keys,
// for a pause, for the terminal's answer, for the shell, before the time-out
// ends the call.
TEST(FlushCaller, HeldOutputGoesOutBeforeEveryWait) {
  struct Case {
    const char* name;
    std::function<void(DoorFixture&)> wait;
  };
  const Case cases[] = {
      {"a pause", [](DoorFixture& f) { DoorInnerSteps::pauseSeconds(*f.door, 2, false); }},
      {"a pause a local key ends", [](DoorFixture& f) { DoorInnerSteps::pauseSeconds(*f.door, 2, true); }},
      {"line input", [](DoorFixture& f) { f.door->LineInput({.maximumLength = 5}); }},
      {"press enter", [](DoorFixture& f) { f.door->PressEnter(); }},
      {"the terminal probe", [](DoorFixture& f) { f.door->DetectTerminal(); }},
      {"the shell",
       [](DoorFixture& f) {
         f.console.terminal = true;
         DoorInnerSteps::SysopShell(*f.door);
       }},
      {"the idle time-out",
       [](DoorFixture& f) {
         f.door->watch().noteActivity(f.door->watch().SecondsOfDay());
         f.clock.advance(3600);
         EXPECT_ANY_THROW(DoorInnerSteps::WatchCall(*f.door));  // the call ends after the message
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    std::size_t heldAtWait = 0;
    int waits = 0;
    auto atWait = [&] {
      ++waits;
      // The largest amount held at a wait is kept, so one wait with output still held fails the
      // case even if later waits find none.
      heldAtWait = std::max(heldAtWait, f.port->held);
      // Enter ends the cases that wait for a reply.
      f.port->type("\r");
    };
    f.clock.onAdvance = atWait;
    f.processes.onRun = [&](const std::vector<std::string>&) {
      atWait();
      return 0;
    };
    f.door->PrintText("Waiting output");
    c.wait(f);
    EXPECT_GE(waits, 1);
    EXPECT_EQ(heldAtWait, 0u);
  }
}

TEST(SendToCaller, NothingInLocalModeOrWithoutAConnection) {
  DoorFixture f;
  f.door->PrintText("one");
  const std::string one = f.port->sent;
  EXPECT_NE(one.find("one"), std::string::npos);
  f.door->caller.localMode = true;
  f.door->PrintText("two");
  EXPECT_EQ(f.port->sent, one);
  f.door->caller.localMode = false;
  // With no port in use, printing must still return normally.
  f.door->line().use(nullptr);
  f.door->PrintText("three");
}

TEST(WriteLocal, OnlyWithTheLocalDisplayOn) {
  DoorFixture f;
  f.door->PrintText("shown");
  f.door->caller.localDisplay = false;
  f.door->PrintText("hidden");
  EXPECT_EQ(f.door->screen().rowText(1).substr(0, 6), "shown ");
  EXPECT_GT(f.console.updates, 0);
}

}  // namespace
}  // namespace vinylorn
