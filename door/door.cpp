/*
 * Sets up the door's monitor endpoint and supplies the log's date and time text, timed pauses and
 * writes to the local screen. The constructor settles the endpoint first, and pauses later report
 * to it through monitors().
 */
#include "door/door.h"

#include <array>
#include <cstdio>

namespace vinylorn {

namespace {

// An endpoint that offers none when the platform gives no monitors.
std::unique_ptr<MonitorEndpoint> noMonitorsUnlessGiven(DoorPlatform& platform) {
  if (platform.monitors) return nullptr;
  std::unique_ptr<MonitorEndpoint> none = makeNoMonitorEndpoint();
  platform.monitors = none.get();
  return none;
}

}  // namespace

// Member order matters: platform_ is filled first, then its null monitors pointer is replaced, and
// only then does sysop_ bind *platform_.monitors.
Door::Door(DoorPlatform platform) : platform_(std::move(platform)), noMonitors_(noMonitorsUnlessGiven(platform_)) {}

Door::~Door() = default;

std::string Door::dateText() {
  ClockReading t = clock().now();
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02d-%02d-%04d", t.month, t.day, t.year);
  return text.data();
}

std::string Door::timeText() {
  ClockReading t = clock().now();
  std::array<char, 16> text{};
  std::snprintf(text.data(), text.size(), "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text.data();
}

// A wait of whole seconds that a local key may end early (the stop messages).
void Door::pauseSeconds(int seconds, bool localKeyEnds) {
  if (seconds <= 0) return;
  line_.flush();
  if (!localKeyEnds) {
    clock().sleepSeconds(seconds);
    return;
  }
  const std::array<int, 2> keyboard = sysop_.descriptors();
  for (int second = 0; second < seconds; ++second) {
    // Counts changes of the clock's second, not full seconds: a pause of 2 begun at 10:00:00.9
    // ends soon after 10:00:02. Testing for equality also copes with midnight's return to 0.
    const std::int32_t started = watch_.SecondsOfDay();
    do {
      if (!sysop_.readKey().empty()) return;
      const std::uint32_t mayRead = clock().waitForInput(keyboard, 1);
      // Bit 1 of the mask answers for keyboard[1]; a negative descriptor there means no report.
      if (keyboard[1] >= 0) monitors().waitEnded((mayRead & 2u) != 0);
    } while (watch_.SecondsOfDay() == started);
  }
}

void Door::writeLocal(std::string_view text) {
  if (!caller.localDisplay) return;
  screen().write(text);
  refreshConsole(false);
}

}  // namespace vinylorn
