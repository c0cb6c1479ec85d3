// What a benchmarked Door runs on besides its caller's line: a clock whose
// waits take no real time and a runner that starts no programs, so the
// figures are the output path's alone.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/process.h"

namespace vinylorn::bench {

// Every wait or sleep is over at once and moves the time of day on by what
// it would have waited.
class QuickClock final : public Clock {
 public:
  ClockReading now() override {
    const int second = secondOfDay_ % 86400;
    return {2026, 12, 22, second / 3600, second / 60 % 60, second % 60};
  }
  long long secondsSinceEpoch() override { return secondOfDay_; }
  void sleepSeconds(int seconds) override { secondOfDay_ += seconds; }
  std::uint32_t waitForInput(std::span<const int>, int) override {
    ++secondOfDay_;
    return ~std::uint32_t{0};
  }

 private:
  int secondOfDay_ = 13 * 3600;
};

class NoProcesses final : public ProcessRunner {
 public:
  int run(const std::vector<std::string>&, ChildStreams, const std::filesystem::path&) override { return 0; }
  int runOnLine(const std::vector<std::string>&, TransferLine&, const LineSetting&,
                const std::function<bool()>&) override {
    return 0;
  }
};

}  // namespace vinylorn::bench
