#include "door/door.h"

#include <array>
#include <cstdio>

namespace vinylorn {

Door::Door(DoorPlatform platform) : platform_(std::move(platform)) {
  if (!platform_.monitors) {
    noMonitors_ = makeNoMonitorEndpoint();
    platform_.monitors = noMonitors_.get();
  }
}

Door::~Door() = default;

void Door::usePort(std::unique_ptr<Port> port, bool utf8) {
  port_ = std::move(port);
  input_.callerKeys().readUtf8(!utf8);
  // A caller who holds output back must not hold the call past its limits;
  // WatchCall ends it at the next safe point.
  if (port_) port_->setStallWatch([this] { return callLimitReached(); });
}

// Brings the sysop's terminal and the monitors up to date.
void Door::refreshConsole(bool force) {
  console().update(screen(), force);
  monitors().show(screen(), force);
}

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
  flushCaller();
  if (!localKeyEnds) {
    clock().sleepSeconds(seconds);
    return;
  }
  const std::array<int, 2> keyboard = sysopDescriptors();
  for (int second = 0; second < seconds; ++second) {
    const std::int32_t started = SecondsOfDay();
    do {
      if (!readSysopKey().empty()) return;
      const std::uint32_t mayRead = clock().waitForInput(keyboard, 1);
      if (keyboard[1] >= 0) monitors().waitEnded((mayRead & 2u) != 0);
    } while (SecondsOfDay() == started);
  }
}

void Door::sendToCaller(std::string_view text) {
  if (caller.localMode || !port_ || text.empty()) return;
  port_->sendText(text);
}

void Door::flushCaller() {
  if (port_) port_->flush();
}

void Door::writeLocal(std::string_view text) {
  if (!caller.localDisplay) return;
  screen().write(text);
  refreshConsole(false);
}

}  // namespace vinylorn
