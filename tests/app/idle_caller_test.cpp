// A caller who walked away is ended by the inactivity limit wherever the
// door waits for a reply; only keys keep a call going, not the replies
// that time out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/app/app_fixture.h"
#include "tests/support/door_inner_steps.h"

namespace vinylorn::testing {
namespace {

constexpr const char* keyboardTimeout = "Keyboard timeout after 5.0 minutes . . .";

struct Place {
  const char* name;
  std::function<void(App&)> run;
  std::vector<std::string> reach;  // typed at once, one reply after another
  std::string key;                 // a key that keeps the caller there (or brings him back)
};

// A reply that times out moves on as a key would: the page key leads from
// the record page to the record menu, and from there back to the page.
const Place places[] = {
    {"main menu", [](App& app) { app.showMainMenu(); }, {}, "8"},
    {"record viewer", [](App& app) { app.browseRecords(); }, {"1\r"}, " "},
    {"record menu", [](App& app) { app.browseRecords(); }, {"1\r", " "}, " "},
};

constexpr int keptKeys = 6;

struct Call {
  std::int32_t lasted = 0;     // seconds from the first reply to the end
  std::int32_t idleAtEnd = 0;  // seconds from the caller's last key to the end
  std::string sent;
};

// Runs the place on the fake clock; with keepTyping the caller presses the
// place's key every 200 seconds and hangs up 100 seconds after the last.
// A run still going after an hour of the fake day loses its carrier.
Call callAt(const Place& place, bool keepTyping) {
  AppFixture f;
  DoorInnerSteps::useStartUp(*f.door, {.localRun = true});  // the exit then needs no drop file
  for (const char* screen : {"1.ans", "2.ans", "3.ans"}) f.dir.write(screen, "SCREEN\n");
  f.writeRecords({musicRecord("Kind of Blue", "Miles Davis", 1959, "Jazz")});
  const std::int32_t start = f.door->watch().SecondsOfDay();
  std::int32_t lastKey = start;
  std::size_t reached = 0;
  int kept = 0;
  f.clock.onAdvance = [&] {
    const std::int32_t now = f.door->watch().SecondsOfDay();
    if (now - start > 3600 || (kept == keptKeys && now - lastKey >= 100)) f.port->lost = true;
    if (!f.port->input.empty()) return;
    if (reached < place.reach.size()) {
      f.port->type(place.reach[reached++]);
      lastKey = now;
    } else if (keepTyping && kept < keptKeys && now - lastKey >= 200) {
      f.port->type(place.key);
      ++kept;
      lastKey = now;
    }
  };
  EXPECT_THROW(place.run(f.app), ProgramEnd);
  Call call;
  call.lasted = f.door->watch().SecondsOfDay() - start;
  call.idleAtEnd = f.door->watch().SecondsOfDay() - lastKey;
  call.sent = f.port->take();
  return call;
}

TEST(IdleCaller, IsEndedAfterFiveMinutesWithoutAKey) {
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const Call call = callAt(place, false);
    EXPECT_NE(call.sent.find(keyboardTimeout), std::string::npos);
    // Past the limit of 300 seconds, then the message's 3-second pause.
    EXPECT_GE(call.idleAtEnd, 301);
    EXPECT_LE(call.idleAtEnd, 305);
  }
}

TEST(IdleCaller, AKeyEvery200SecondsKeepsTheCall) {
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const Call call = callAt(place, true);
    EXPECT_EQ(call.sent.find(keyboardTimeout), std::string::npos);
    EXPECT_GE(call.lasted, keptKeys * 200 + 100);
    EXPECT_LT(call.idleAtEnd, 110);
  }
}

}  // namespace
}  // namespace vinylorn::testing
