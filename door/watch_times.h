// When the call's watchdogs act, and so how long the key wait may sleep
// while no key comes: until the next second at which a reply's loop has
// something to do. Waking only then keeps a node whose caller is reading a
// screen from costing anything between keys.
#pragma once

#include <cstdint>

namespace vinylorn {

// How the call stands in the second the reply's loop last went round.
struct CallMoment {
  std::int32_t secondOfDay = 0;
  std::int32_t idleSeconds = 0;  // since the last key of either side
  std::int32_t idleLimitSeconds = 300;
  int minutesLeft = 0;            // as the time accounting last made it
  std::int32_t replySeconds = 0;  // since the reply began
  std::int32_t replyTimeOut = 0;  // seconds, either sign; 0: none
  bool carrierNeedsLooking = false;
};

// The time limit: a caller with less than two minutes left is sent off.
constexpr bool timeExpired(int minutesLeft) { return minutesLeft < 2; }

// The idle refresh of a serial line runs in each second of two stretches
// of idle time, in case a modem forgot its settings.
bool inIdleRefreshWindow(std::int32_t idleSeconds);

// Whole seconds from the moment until the next thing due: the status rows'
// half minute (which brings the time accounting up to date), the time limit
// once that has reached it, a second of an idle refresh window, the idle
// limit, the reply's time-out, or the next look at a carrier that a wait
// cannot see. At least 1: what was due in the moment's own second is done.
int secondsUntilDue(const CallMoment& moment);

}  // namespace vinylorn
