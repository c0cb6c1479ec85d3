/*
 * Turns clock texts into minutes after midnight and works out the minutes used and left, where a
 * sysop's gift only moves the adjustment that the next updateTimeAccounting subtracts.
 */
#include "dropfiles/caller_record.h"

#include <algorithm>
#include <limits>

#include "core/numbers.h"
#include "core/text.h"

namespace vinylorn {
namespace {

constexpr int minutesPerDay = 1440;

std::int16_t clampedMinutes(int minutes) { return static_cast<std::int16_t>(std::min(minutes, mostMinutesLeft)); }

// Two characters of an hh:mm text are at most "99", so the sum always fits.
std::int16_t hoursAndMinutes(std::string_view hours, std::string_view minutes) {
  return roundHalfEven(readNumber(hours) * 60 + readNumber(minutes));
}

}  // namespace

void updateTimeAccounting(CallerRecord& caller, int minuteOfDayNow) {
  int now = minuteOfDayNow;
  // A clock behind the door's start means midnight has passed: started at 1435, a now of 5 counts
  // as 1445, 10 minutes in the door.
  if (now < caller.doorStartMinute) now += minutesPerDay;
  int minutesInDoor = now - caller.doorStartMinute;

  int used = now - caller.logonMinute;
  // Still negative when midnight fell between logon and door start: logon 1430, start 5 and now 10
  // give -1420, then 20.
  if (used < 0) used += minutesPerDay;
  caller.minutesUsed = clampedMinutes(used);

  int left = caller.minutesLeftOnEntry - caller.sysopTimeAdjust - minutesInDoor;
  caller.minutesLeft = clampedMinutes(std::max(left, 0));
}

void giveSysopMinutes(CallerRecord& caller, int minutes) {
  const int entry = caller.minutesLeftOnEntry;
  // With 60 minutes on entry the adjustment stays within -32707 and 60.
  const int adjust =
      std::clamp(caller.sysopTimeAdjust - minutes,
                 std::max(entry - mostMinutesLeft, int{std::numeric_limits<std::int16_t>::min()}), std::max(entry, 0));
  caller.sysopTimeAdjust = static_cast<std::int16_t>(adjust);
}

std::int16_t minuteOfDay(std::string_view timeText) {
  return hoursAndMinutes(leftPart(timeText, 2), midPart(timeText, 3, 2));
}

std::int16_t logonMinuteOf(std::string_view timeText) {
  return hoursAndMinutes(leftPart(timeText, 2), rightPart(timeText, 2));
}

}  // namespace vinylorn
