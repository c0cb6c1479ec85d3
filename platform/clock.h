// Time of day, date and waits, and a monotonic clock. All door logic reads
// time through these so that tests run long time-outs instantly on fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace vinylorn {

struct ClockReading {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual ClockReading now() = 0;
  // The same moment as seconds since 1970 began in UTC: the stamp other
  // processes read (a node's status for the monitor), which no time zone
  // or change of summer time makes ambiguous.
  virtual long long secondsSinceEpoch() = 0;
  // A wait of whole seconds.
  virtual void sleepSeconds(int seconds) = 0;
  // Waits until one of the descriptors is readable or the wholeSeconds-th
  // whole second from now begins (1: the next one), whichever comes first.
  // Negative descriptors are ignored. This is the only place an idle door
  // waits, so it never spins, and it wakes only when something is due. Bit i
  // of the answer is clear when descriptors[i] was found with nothing to read
  // as the wait ended, so that the door need not look at it again at once.
  virtual std::uint32_t waitForInput(std::span<const int> descriptors, int wholeSeconds) = 0;
};

// A reading as "hh:mm", as boards write the time of a call and the door
// shows it, and as "mm-dd-yy".
std::string clockTimeText(const ClockReading& reading);
std::string clockDateText(const ClockReading& reading);

// Time that only goes forward, in milliseconds from an arbitrary start, for
// limits that a change of the time of day must not stretch or cut: how long
// output may wait for a caller who takes none.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::chrono::milliseconds elapsed() = 0;
  // Waits until the descriptor takes output or the limit has passed; false
  // when the descriptor reports that it never will (an error, a hang-up).
  virtual bool waitForRoom(int descriptor, std::chrono::milliseconds limit) = 0;
};

// The system's local time and its monotonic clock; waits in poll().
class SystemClock final : public Clock, public MonotonicClock {
 public:
  ClockReading now() override;
  long long secondsSinceEpoch() override;
  void sleepSeconds(int seconds) override;
  std::uint32_t waitForInput(std::span<const int> descriptors, int wholeSeconds) override;
  std::chrono::milliseconds elapsed() override;
  bool waitForRoom(int descriptor, std::chrono::milliseconds limit) override;
};

}  // namespace vinylorn
