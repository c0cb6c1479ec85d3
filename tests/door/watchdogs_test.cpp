/*
 * Runs the call's watchdogs against a clock, port and console that the tests control: the idle
 * limit, the time limit, the carrier and the sysop's terminal. Most tests note a last activity or
 * move the clock, then let WatchCall take one turn; a call that is over leaves by throwing
 * ProgramEnd, which watchCallEnds turns into true. What was sent then tells which watchdog ended
 * it. Table tests build a new DoorFixture for each row, so an ended call leaves nothing behind for
 * the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/failure.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_inner_steps.h"

namespace vinylorn::testing {
namespace {

constexpr int secondsOf(int hour, int minute, int second) { return hour * 3600 + minute * 60 + second; }

// True when the call ended (the door threw its orderly end).
bool watchCallEnds(Door& door) {
  try {
    DoorInnerSteps::WatchCall(door);
  } catch (const ProgramEnd&) {
    // Only ProgramEnd counts as an end; another exception passes through and fails the test.
    return true;
  }
  return false;
}

struct WatchdogTest : ::testing::Test {
  DoorFixture f;
  Door& door = *f.door;

  WatchdogTest() { door.caller.dropFilePath = (f.dir / "DOOR.SYS").string(); }

  bool watchEnds() { return watchCallEnds(door); }
  void readOneKey() { door.LineInput({.maximumLength = 1, .endAtMaximum = true}); }
  // Moves the last activity back and leaves the clock alone, so an idle period does not use up the
  // caller's minutes.
  void idleFor(int seconds) { door.watch().noteActivity(door.watch().SecondsOfDay() - seconds); }
};

TEST_F(WatchdogTest, TimeOfDayComesFromTheClock) {
  f.clock.setTime(23, 59, 59);
  EXPECT_EQ(door.watch().SecondsOfDay(), 86399);
  EXPECT_EQ(door.watch().MinuteOfDay(), 1439);
  f.clock.setTime(0, 0, 0);
  EXPECT_EQ(door.watch().SecondsOfDay(), 0);
  EXPECT_EQ(door.watch().MinuteOfDay(), 0);
}

TEST_F(WatchdogTest, IdleLimitIsFiveMinutes) {
  struct Case {
    int idleSeconds;
    bool ends;
  };
  // The limit must be passed: 300 seconds still hold the call, 301 end it.
  for (Case c : {Case{299, false}, Case{300, false}, Case{301, true}, Case{4000, true}}) {
    SCOPED_TRACE(c.idleSeconds);
    DoorFixture fresh;
    Door& d = *fresh.door;
    d.caller.dropFilePath = (fresh.dir / "DOOR.SYS").string();
    d.watch().noteActivity(d.watch().SecondsOfDay() - c.idleSeconds);
    const bool ended = watchCallEnds(d);
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(d.watch().idleLimitSeconds(), 300);
    std::string sent = fresh.port->take();
    EXPECT_EQ(sent.find("Keyboard timeout after 5.0 minutes . . .") != std::string::npos, c.ends) << sent;
    EXPECT_EQ(fresh.clock.sleptSeconds, c.ends ? 3 : 0);
  }
}

TEST_F(WatchdogTest, TimeoutMessageIsCentredLightRedWithABeep) {
  idleFor(301);
  ASSERT_TRUE(watchEnds());
  // 40 characters centre at column 20, two lines below where the caller was.
  EXPECT_NE(f.port->sent.find("\x1b[3;20f\x1b[1;31;40mKeyboard timeout after 5.0 minutes . . .\x1b[0m\x07"),
            std::string::npos)
      << f.port->sent;
}

TEST_F(WatchdogTest, UnsetActivityStartsTheIdleClockNow) {
  // Zero means no activity noted yet, not midnight. Taken as midnight, it would make a call later
  // in the day hours idle and end it at its first turn.
  door.watch().noteActivity(0);
  EXPECT_FALSE(watchEnds());
  EXPECT_EQ(door.watch().lastActivity(), door.watch().SecondsOfDay());
}

TEST_F(WatchdogTest, TimeLimitEndsBelowTwoMinutes) {
  struct Case {
    int minutesLeft;
    bool ends;
  };
  // The caller's last minute is not given: 2 goes on, 1 already ends.
  for (Case c : {Case{2, false}, Case{1, true}, Case{0, true}}) {
    SCOPED_TRACE(c.minutesLeft);
    DoorFixture fresh;
    Door& d = *fresh.door;
    d.caller.dropFilePath = (fresh.dir / "DOOR.SYS").string();
    d.watch().noteActivity(d.watch().SecondsOfDay());
    d.caller.minutesLeft = static_cast<std::int16_t>(c.minutesLeft);
    const bool ended = watchCallEnds(d);
    EXPECT_EQ(ended, c.ends);
    EXPECT_EQ(fresh.port->sent.find("Sorry, but your time has expired!") != std::string::npos, c.ends);
    EXPECT_EQ(fresh.clock.sleptSeconds, 0);
  }
}

TEST_F(WatchdogTest, InactivityWinsOverTheTimeLimit) {
  // Both limits are over here, with 400 seconds idle and 0 minutes left, and only the idle message
  // may go out.
  idleFor(400);
  door.caller.minutesLeft = 0;
  ASSERT_TRUE(watchEnds());
  EXPECT_NE(f.port->sent.find("Keyboard timeout"), std::string::npos);
  EXPECT_EQ(f.port->sent.find("Sorry, but your time has expired!"), std::string::npos);
}

TEST_F(WatchdogTest, WaitingOutputAsksForTheIdleAndTimeLimits) {
  // The caller entered the door at 13:45 with 60 minutes left.
  struct Case {
    int idleSeconds;
    int minuteInDoor;
    bool reached;
  };
  // With 60 minutes from 13:45, minute 58 leaves 2 and goes on, while minute 59 leaves 1 and is
  // over, the same bound WatchCall keeps. The first two rows cross the idle limit alone, with 50
  // minutes left.
  for (Case c :
       {Case{300, 10, false}, Case{301, 10, true}, Case{5, 58, false}, Case{5, 59, true}, Case{5, 200, true}}) {
    SCOPED_TRACE(::testing::Message() << c.idleSeconds << " s idle, minute " << c.minuteInDoor);
    DoorFixture fresh;
    Door& d = *fresh.door;
    d.caller.dropFilePath = (fresh.dir / "DOOR.SYS").string();
    fresh.clock.setTime(13, 45, 30);
    fresh.clock.advance(c.minuteInDoor * 60);
    // Noted after the clock has moved, or the minutes in the door would count as idle time too.
    d.watch().noteActivity(d.watch().SecondsOfDay() - c.idleSeconds);
    // The port asks through the watch the door installed with it.
    ASSERT_TRUE(fresh.port->stallWatch);
    EXPECT_EQ(fresh.port->stallWatch(), c.reached);
    // The question is asked while output waits, so answering it must neither send nor sleep.
    EXPECT_EQ(fresh.port->sends, 0);
    EXPECT_EQ(fresh.clock.sleptSeconds, 0);
    // WatchCall then ends the call at its next turn, with its usual message.
    const bool ended = watchCallEnds(d);
    EXPECT_EQ(ended, c.reached);
  }
}

TEST_F(WatchdogTest, IdlePeriodAcrossMidnightCountsOn) {
  // 23:59:30 to 00:00:20 is 50 seconds: inside the first refresh window,
  // where a lost carrier is noticed; to 00:05:01 it is 331, past the limit.
  door.watch().noteActivity(secondsOf(23, 59, 30));
  f.port->lost = true;
  f.clock.setTime(0, 0, 20);
  EXPECT_TRUE(watchEnds());
  EXPECT_EQ(f.port->sent.find("Keyboard timeout"), std::string::npos);

  DoorFixture later;
  later.door->caller.dropFilePath = (later.dir / "DOOR.SYS").string();
  later.door->watch().noteActivity(secondsOf(23, 59, 30));
  later.clock.setTime(0, 5, 1);
  EXPECT_THROW(DoorInnerSteps::WatchCall(*later.door), ProgramEnd);
  EXPECT_NE(later.port->sent.find("Keyboard timeout"), std::string::npos);
}

TEST_F(WatchdogTest, CarrierIsTestedInTheIdleWindowsOnly) {
  struct Case {
    int idleSeconds;
    bool tested;
  };
  for (Case c : {Case{49, false}, Case{50, true}, Case{55, true}, Case{56, false}, Case{109, false}, Case{110, true},
                 Case{115, true}, Case{116, false}}) {
    SCOPED_TRACE(c.idleSeconds);
    DoorFixture fresh;
    Door& d = *fresh.door;
    d.caller.dropFilePath = (fresh.dir / "DOOR.SYS").string();
    d.watch().noteActivity(d.watch().SecondsOfDay() - c.idleSeconds);
    // The lost carrier makes the test visible: the call ends where the carrier is looked at and
    // goes on where it is not.
    fresh.port->lost = true;
    const bool ended = watchCallEnds(d);
    EXPECT_EQ(ended, c.tested);
    // The refresh leaves the connection itself alone: never closed and opened again.
    EXPECT_EQ(fresh.port->opens, 0);
    if (!ended) {
      EXPECT_EQ(fresh.port->closes, 0);
    }
  }
}

TEST_F(WatchdogTest, LocalRunNeverTouchesThePort) {
  door.caller.localMode = true;
  f.port->lost = true;
  // 52 lies in the first window, where a remote call with this port would end.
  idleFor(52);
  EXPECT_FALSE(watchEnds());
  EXPECT_EQ(f.port->sends, 0);
  // The idle and time limits still apply.
  idleFor(301);
  EXPECT_TRUE(watchEnds());
}

TEST_F(WatchdogTest, WatchPutsTheLocalCursorAtTheCallersPosition) {
  door.output().placeCursor(7, 33);
  // Ten seconds idle lies outside the refresh windows, so the cursor move does not hang on a
  // refresh.
  idleFor(10);
  EXPECT_FALSE(watchEnds());
  EXPECT_EQ(door.screen().cursorRow(), 7);
  EXPECT_EQ(door.screen().cursorColumn(), 33);
}

TEST_F(WatchdogTest, CarrierLostMessageOnlyWithTheLocalDisplay) {
  for (bool display : {true, false}) {
    SCOPED_TRACE(display);
    DoorFixture fresh;
    Door& d = *fresh.door;
    d.caller.dropFilePath = (fresh.dir / "DOOR.SYS").string();
    d.caller.localDisplay = display;
    fresh.port->lost = true;
    EXPECT_THROW(DoorInnerSteps::OnCarrierLost(d), ProgramEnd);
    std::string row = d.screen().rowText(10);
    // find counts from 0, so 19 is column 20. Without the display it gives npos, which is not 19
    // and so matches false.
    EXPECT_EQ(row.find("Carrier lost ... Loading Test BBS") == 19, display) << row;
    if (display) {
      // The high byte of a cell is its colour. Column 20 starts the message in light red, and
      // column 37, 17 characters on, starts the word Loading in light cyan.
      EXPECT_EQ(d.screen().cell(10, 20) >> 8, 0x0C);
      EXPECT_EQ(d.screen().cell(10, 37) >> 8, 0x0B);
    }
  }
}

// A reply looks at the carrier before it takes a key.
TEST_F(WatchdogTest, ALostCarrierEndsOnlyARemoteCall) {
  f.port->type("x");
  EXPECT_NO_THROW(readOneKey());
  door.caller.localMode = true;
  f.port->lost = true;
  f.console.press("x");
  EXPECT_NO_THROW(readOneKey());
  door.caller.localMode = false;
  // A key is waiting, so the end can only come from looking at the carrier first.
  f.port->type("x");
  EXPECT_THROW(readOneKey(), ProgramEnd);
}

// Without a caller, a sysop's terminal that has gone would leave the door
// waiting on a descriptor that is always ready: the run ends instead.
TEST_F(WatchdogTest, LocalRunEndsWhenTheSysopsTerminalIsGone) {
  door.caller.localMode = true;
  DoorInnerSteps::useStartUp(door, {.localRun = true});
  f.console.press("x");
  EXPECT_NO_THROW(readOneKey());
  f.console.lost = true;
  try {
    door.LineInput({.maximumLength = 1,
                    .timeOut = 180,
                    .echoForeground = 14,
                    .echoBackground = 1,
                    .endAtMaximum = true,
                    .echo = true});
    FAIL() << "the input went on";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 0);
  }
  // No wait took place, so the run ended at the lost terminal and not by running into the time-out
  // of 180.
  EXPECT_EQ(f.clock.waits, 0);
}

}  // namespace
}  // namespace vinylorn::testing
