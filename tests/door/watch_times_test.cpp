/*
 * Checks how long a call may wait until something is due, and at which idle seconds the refresh
 * window is open. Each row fills a CallMoment, with fields left out at their defaults, and
 * compares secondsUntilDue with seconds counted by hand. The inputs all come from the moment, so
 * the table needs no clock, port or door.
 */
#include "door/watch_times.h"

#include <gtest/gtest.h>

namespace vinylorn {
namespace {

TEST(WatchTimes, TheWaitLastsUntilTheNextThingDue) {
  struct Case {
    const char* name;
    CallMoment moment;
    int seconds;
  };
  // 13:45:10 is ten seconds into a half minute; an hour is left.
  const std::int32_t tenIn = 13 * 3600 + 45 * 60 + 10;
  // Where several things are due, the soonest wins: at 45 seconds idle the half minute is 20 away
  // but the window at 50 only 5. Limits must be passed, so 290 idle gives 11, up to 301. What is
  // already past gives 1, not 0.
  const Case cases[] = {
      {"the half minute", {.secondOfDay = tenIn, .minutesLeft = 60}, 20},
      {"the next half minute once this one is drawn", {.secondOfDay = tenIn + 20, .minutesLeft = 60}, 30},
      {"the first refresh window", {.secondOfDay = tenIn, .idleSeconds = 45, .minutesLeft = 60}, 5},
      {"each second of a window", {.secondOfDay = tenIn, .idleSeconds = 50, .minutesLeft = 60}, 1},
      {"its last second", {.secondOfDay = tenIn, .idleSeconds = 54, .minutesLeft = 60}, 1},
      {"after a window, the half minute", {.secondOfDay = tenIn, .idleSeconds = 55, .minutesLeft = 60}, 20},
      {"the second window", {.secondOfDay = tenIn, .idleSeconds = 100, .minutesLeft = 60}, 10},
      {"each second of it", {.secondOfDay = tenIn, .idleSeconds = 114, .minutesLeft = 60}, 1},
      {"the idle limit", {.secondOfDay = tenIn, .idleSeconds = 290, .minutesLeft = 60}, 11},
      {"the idle limit's last second", {.secondOfDay = tenIn, .idleSeconds = 300, .minutesLeft = 60}, 1},
      {"past the idle limit", {.secondOfDay = tenIn, .idleSeconds = 900, .minutesLeft = 60}, 1},
      {"the reply's time-out", {.secondOfDay = tenIn, .minutesLeft = 60, .replySeconds = 3, .replyTimeOut = 10}, 8},
      {"a time-out of either sign",
       {.secondOfDay = tenIn, .minutesLeft = 60, .replySeconds = 58, .replyTimeOut = -60},
       3},
      {"a time-out that is past", {.secondOfDay = tenIn, .minutesLeft = 60, .replySeconds = 90, .replyTimeOut = 60}, 1},
      {"a long time-out, the half minute first", {.secondOfDay = tenIn, .minutesLeft = 60, .replyTimeOut = 180}, 20},
      {"the time limit reached", {.secondOfDay = tenIn, .minutesLeft = 1}, 1},
      {"two minutes left", {.secondOfDay = tenIn, .minutesLeft = 2}, 20},
      {"a carrier seen only by looking", {.secondOfDay = tenIn, .minutesLeft = 60, .carrierNeedsLooking = true}, 1},
      {"just before midnight", {.secondOfDay = 86399, .minutesLeft = 60}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(secondsUntilDue(c.moment), c.seconds);
  }
}

TEST(WatchTimes, TheIdleRefreshWindows) {
  // A window holds both its ends, 50 to 55 and 110 to 115. At 55 it is still open, though the wait
  // above already runs to the half minute.
  for (std::int32_t idle : {0, 49, 56, 109, 116, 300}) EXPECT_FALSE(inIdleRefreshWindow(idle)) << idle;
  for (std::int32_t idle : {50, 53, 55, 110, 115}) EXPECT_TRUE(inIdleRefreshWindow(idle)) << idle;
}

}  // namespace
}  // namespace vinylorn
