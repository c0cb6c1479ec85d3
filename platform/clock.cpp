#include "platform/clock.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "core/numbers.h"
#include "platform/port.h"
#include "platform/retry_on_interrupt.h"

namespace vinylorn {

std::string clockTimeText(const ClockReading& reading) {
  return twoDigitText(reading.hour) + ":" + twoDigitText(reading.minute);
}

std::string clockDateText(const ClockReading& reading) {
  return twoDigitText(reading.month) + "-" + twoDigitText(reading.day) + "-" + twoDigitText(reading.year);
}

ClockReading SystemClock::now() {
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

long long SystemClock::secondsSinceEpoch() { return static_cast<long long>(std::time(nullptr)); }

void SystemClock::sleepSeconds(int seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

std::uint32_t SystemClock::waitForInput(std::span<const int> descriptors, int wholeSeconds) {
  using namespace std::chrono;
  auto sinceEpoch = system_clock::now().time_since_epoch();
  auto intoSecond = duration_cast<milliseconds>(sinceEpoch) % 1000;
  int timeout = static_cast<int>(1000 * std::max(wholeSeconds, 1) - intoSecond.count());

  std::vector<pollfd> fds;
  for (int fd : descriptors)
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  // A hang-up signal that came after the caller looked for one, just before
  // the poll, would not cut a long wait short; its descriptor does.
  if (const int hangup = hangupDescriptor(); hangup >= 0 && !hangupSignalled()) fds.push_back({hangup, POLLIN, 0});
  // A signal (a hang-up) ends the wait early; the caller looks at its cause,
  // and at every descriptor again.
  if (poll(fds.data(), fds.size(), timeout) < 0) return ~std::uint32_t{0};
  std::uint32_t mayRead = 0;
  std::size_t polled = 0;
  for (std::size_t i = 0; i < descriptors.size() && i < 32; ++i) {
    if (descriptors[i] >= 0 && fds[polled++].revents == 0) continue;
    mayRead |= std::uint32_t{1} << i;
  }
  return mayRead;
}

std::chrono::milliseconds SystemClock::elapsed() {
  // Counts from an arbitrary start, so just the difference of two readings means something.
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

bool SystemClock::waitForRoom(int descriptor, std::chrono::milliseconds limit) {
  pollfd room{descriptor, POLLOUT, 0};
  const int ready = poll(&room, 1, static_cast<int>(limit.count()));
  if (ready < 0) return interruptedBySignal();  // the caller looks for a hang-up and waits again
  return ready == 0 || (room.revents & POLLOUT) || !(room.revents & (POLLERR | POLLHUP | POLLNVAL));
}

}  // namespace vinylorn
