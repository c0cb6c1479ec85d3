// The call watch owns the clock the watchdogs read and when the caller or
// the sysop last pressed a key, and answers whether the idle or the time
// limit is reached. It only reads the clock and the caller record (bringing
// the record's time accounting up to date); what the door says and does
// when a limit is reached is the door's.
#pragma once

#include <cstdint>

#include "door/watch_times.h"
#include "dropfiles/caller_record.h"
#include "platform/clock.h"

namespace vinylorn {

class CallWatch {
 public:
  CallWatch(Clock& clock, CallerRecord& caller) : clock_(clock), caller_(caller) {}

  // The time of day as seconds and as minutes since midnight.
  std::int32_t SecondsOfDay() const;
  std::int16_t MinuteOfDay() const;
  // Seconds since a SecondsOfDay reading; past midnight gains a day.
  std::int32_t secondsSince(std::int32_t earlier) const;

  // SecondsOfDay of the last key from either side; 0 or less until the first.
  std::int32_t lastActivity() const { return lastActivity_; }
  bool activitySeen() const { return lastActivity_ > 0; }
  void noteActivity(std::int32_t second) { lastActivity_ = second; }

  // Nothing sets another limit: five minutes without a key end the call.
  std::int16_t idleLimitSeconds() const { return 300; }
  // Seconds since the last key; a call without one counts from now on.
  std::int32_t idleSeconds();

  // True once the idle or the time limit is reached; safe to ask while
  // output waits.
  bool callLimitReached() const;
  // The time limit alone, asked the same way.
  bool timeLimitReached() const;
  // The caller record's minutes say the time is up.
  bool timeExpired() const { return vinylorn::timeExpired(caller_.minutesLeft); }

 private:
  Clock& clock_;
  CallerRecord& caller_;
  std::int32_t lastActivity_ = 0;
};

}  // namespace vinylorn
