// Time of day, date and waits. All door logic reads time through a Clock so
// that tests run long time-outs instantly on a fake one.
#pragma once

#include <span>

namespace vinylorn {

struct ClockReading {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() = 0;
  // A wait of whole seconds.
  virtual void sleepSeconds(int seconds) = 0;
  // Waits until one of the descriptors is readable or the next whole second
  // begins, whichever comes first. Negative descriptors are ignored. This is
  // the only place an idle door waits, so it never spins.
  virtual void waitForInput(std::span<const int> descriptors) = 0;
};

// The system's local time; waits in poll().
class SystemClock final : public Clock {
 public:
  ClockReading now() override;
  void sleepSeconds(int seconds) override;
  void waitForInput(std::span<const int> descriptors) override;
};

}  // namespace vinylorn
