/*
 * Measures idle time from time-of-day readings and tells whether the idle or the time limit is
 * reached.
 */
#include "door/call_watch.h"

namespace vinylorn {

namespace {

constexpr std::int32_t secondsPerDay = 86400;

}  // namespace

std::int32_t CallWatch::SecondsOfDay() const {
  ClockReading now = clock_.now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

std::int32_t CallWatch::secondsSince(std::int32_t earlier) const {
  const std::int32_t elapsed = SecondsOfDay() - earlier;
  // From 86390 to 10 the difference is -86380; the added day makes it 20.
  return elapsed < 0 ? elapsed + secondsPerDay : elapsed;
}

std::int16_t CallWatch::MinuteOfDay() const {
  ClockReading now = clock_.now();
  return static_cast<std::int16_t>(now.hour * 60 + now.minute);
}

std::int32_t CallWatch::idleSeconds() {
  if (!activitySeen()) noteActivity(SecondsOfDay());
  return secondsSince(lastActivity());
}

bool CallWatch::callLimitReached() const {
  // Exactly 300 idle seconds still pass; before the first key only the time limit counts.
  if (activitySeen() && secondsSince(lastActivity()) > idleLimitSeconds()) return true;
  return timeLimitReached();
}

bool CallWatch::timeLimitReached() const {
  // Comes first because timeExpired only reads the record's minutesLeft.
  updateTimeAccounting(caller_, MinuteOfDay());
  return timeExpired();
}

}  // namespace vinylorn
