#include "door/watch_times.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vinylorn {

namespace {

constexpr std::int32_t halfMinute = 30;

struct Stretch {
  std::int32_t first, last;
};
constexpr std::array<Stretch, 2> refreshWindows{{{50, 55}, {110, 115}}};

// Seconds until the idle time next reaches a second of a refresh window, or
// passes the limit.
long long untilIdleEvent(std::int32_t idle, std::int32_t limit) {
  long long next = static_cast<long long>(limit) + 1;
  for (const Stretch& window : refreshWindows) {
    if (idle < window.first) {
      next = std::min<long long>(next, window.first);
      break;
    }
    if (idle < window.last) {
      next = std::min<long long>(next, idle + 1);
      break;
    }
  }
  return next - idle;
}

}  // namespace

bool inIdleRefreshWindow(std::int32_t idleSeconds) {
  return std::any_of(refreshWindows.begin(), refreshWindows.end(), [idleSeconds](const Stretch& window) {
    return idleSeconds >= window.first && idleSeconds <= window.last;
  });
}

int secondsUntilDue(const CallMoment& moment) {
  if (moment.carrierNeedsLooking || timeExpired(moment.minutesLeft)) return 1;
  long long due = halfMinute - moment.secondOfDay % halfMinute;
  due = std::min(due, untilIdleEvent(moment.idleSeconds, moment.idleLimitSeconds));
  if (moment.replyTimeOut != 0)
    due = std::min(due, std::llabs(static_cast<long long>(moment.replyTimeOut)) + 1 - moment.replySeconds);
  return static_cast<int>(std::max<long long>(due, 1));
}

}  // namespace vinylorn
