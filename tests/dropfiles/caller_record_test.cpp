/*
 * Checks the arithmetic behind a caller's time: minutes used and left, worked out from minutes of
 * the day, and clock texts turned into such minutes. Records are filled by hand and the current
 * minute is passed in, so no clock or drop file is needed.
 */
#include <gtest/gtest.h>

#include "dropfiles/caller_record.h"

namespace vinylorn {
namespace {

TEST(UpdateTimeAccounting, UsedAndLeftAcrossMidnightAndSysopTime) {
  struct Case {
    const char* name;
    int logon, doorStart, onEntry, adjust, now;
    int used, left;
  };
  // Used time runs from the logon, time left from the door's start. For the start before midnight,
  // 5 - 1430 + 1440 = 15 are used and 60 - (5 - 1435 + 1440) = 50 are left.
  const Case cases[] = {
      {"plain", 600, 610, 60, 0, 620, 20, 50},
      {"sysop took time", 600, 610, 60, 15, 620, 20, 35},
      {"sysop gave time", 600, 610, 60, -10, 620, 20, 60},
      {"never below zero", 600, 610, 10, 30, 620, 20, 0},
      {"door started before midnight", 1430, 1435, 60, 0, 5, 15, 50},
      {"logon before midnight, door after", 1430, 5, 60, 0, 20, 30, 45},
      {"time used up", 600, 610, 30, 0, 700, 100, 0},
  };
  for (const Case& c : cases) {
    CallerRecord caller;
    caller.logonMinute = static_cast<std::int16_t>(c.logon);
    caller.doorStartMinute = static_cast<std::int16_t>(c.doorStart);
    caller.minutesLeftOnEntry = static_cast<std::int16_t>(c.onEntry);
    caller.sysopTimeAdjust = static_cast<std::int16_t>(c.adjust);
    updateTimeAccounting(caller, c.now);
    EXPECT_EQ(caller.minutesUsed, c.used) << c.name;
    EXPECT_EQ(caller.minutesLeft, c.left) << c.name;
  }
}

TEST(UpdateTimeAccounting, GivenTimeBeyondTheFieldStaysAtItsTop) {
  CallerRecord caller;
  caller.minutesLeftOnEntry = 32767;
  // A negative adjustment gives time: 32767 + 50 does not fit 16 bits and would wrap to a negative
  // count without the cap.
  caller.sysopTimeAdjust = -50;
  updateTimeAccounting(caller, 0);
  EXPECT_EQ(caller.minutesLeft, 32767);
}

TEST(MinuteOfDay, HoursAndMinutesOfTimeTexts) {
  EXPECT_EQ(minuteOfDay("10:15"), 615);
  EXPECT_EQ(minuteOfDay("10:15:59"), 615);
  EXPECT_EQ(minuteOfDay("9"), 540);
  EXPECT_EQ(minuteOfDay(""), 0);
  EXPECT_EQ(logonMinuteOf("10:15"), 615);
  EXPECT_EQ(logonMinuteOf("23:59"), 1439);
  // The last two characters, wherever they stand: ":5" reads as 0.
  EXPECT_EQ(logonMinuteOf("9:5"), 540);
  EXPECT_EQ(logonMinuteOf(""), 0);
}

}  // namespace
}  // namespace vinylorn
