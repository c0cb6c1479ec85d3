// Fakes of the platform interfaces, for tests and benchmarks.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/sysop_console.h"

namespace vinylorn::testing {

// A clock that only moves when told to, or when the door waits.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(ClockReading start = {2026, 12, 22, 13, 45, 10}) { set(start); }

  void set(ClockReading reading) {
    using namespace std::chrono;
    days_ = sys_days{year{reading.year} / month{static_cast<unsigned>(reading.month)} /
                     day{static_cast<unsigned>(reading.day)}};
    secondOfDay_ = reading.hour * 3600 + reading.minute * 60 + reading.second;
  }
  void setTime(int hour, int minute, int second) { secondOfDay_ = hour * 3600 + minute * 60 + second; }
  void advance(int seconds) {
    secondOfDay_ += seconds;
    while (secondOfDay_ >= 86400) {
      secondOfDay_ -= 86400;
      days_ += std::chrono::days{1};
    }
  }

  ClockReading now() override {
    using namespace std::chrono;
    year_month_day date{days_};
    return {static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())), secondOfDay_ / 3600,
            secondOfDay_ / 60 % 60, secondOfDay_ % 60};
  }
  void sleepSeconds(int seconds) override {
    sleptSeconds += seconds;
    advance(seconds);
    if (onAdvance) onAdvance();
  }
  // Each wait is one second of the fake day.
  void waitForInput(std::span<const int>) override {
    ++waits;
    advance(1);
    if (onAdvance) onAdvance();
  }

  // Called after every advance that a wait or sleep makes: a test feeds input here.
  std::function<void()> onAdvance;
  int waits = 0;
  int sleptSeconds = 0;

 private:
  std::chrono::sys_days days_{};
  int secondOfDay_ = 0;
};

// A connection that records what the door sends and plays back input.
class FakePort final : public Port {
 public:
  void open() override {
    isOpen = true;
    ++opens;
  }
  void close() override {
    isOpen = false;
    ++closes;
  }
  void purgeInput() override {
    input.clear();
    ++purges;
  }
  bool dataWaiting() override { return !input.empty(); }
  int readChar() override {
    if (input.empty()) return 0;
    auto c = static_cast<unsigned char>(input.front());
    input.pop_front();
    return c;
  }
  bool carrierLost() override { return isOpen && lost; }
  void sendText(std::string_view text) override {
    if (!lost) sent.append(text);
    ++sends;
  }
  int pollDescriptor() const override { return -1; }
  TransferStreams transferStreams() const override { return streams; }
  std::optional<std::pair<int, int>> windowSize() const override { return size; }
  void setStallWatch(std::function<bool()> giveUp) override { stallWatch = std::move(giveUp); }

  void type(std::string_view keys) { input.insert(input.end(), keys.begin(), keys.end()); }
  // What was sent since the last call.
  std::string take() {
    std::string out;
    out.swap(sent);
    return out;
  }

  std::deque<char> input;
  std::string sent;
  TransferStreams streams;  // what a transfer program would get
  bool isOpen = true;
  bool lost = false;
  int opens = 0, closes = 0, purges = 0, sends = 0;
  std::optional<std::pair<int, int>> size;  // columns, rows the caller reports
  std::function<bool()> stallWatch;          // what the door installed
};

// The sysop's side without a terminal, with scripted keys.
class FakeConsole final : public SysopConsole {
 public:
  bool hasTerminal() const override { return terminal; }
  void update(const LocalScreen&, bool) override { ++updates; }
  int pollDescriptor() const override { return -1; }
  std::string readKey() override {
    if (keys.empty()) return {};
    std::string key = keys.front();
    keys.pop_front();
    return key;
  }
  void flushKeys() override { keys.clear(); }
  void suspend() override { ++suspends; }
  void resume() override { ++resumes; }
  int terminalDescriptor() const override { return terminal ? 0 : -1; }
  bool terminalLost() const override { return lost; }

  void press(std::string key) { keys.push_back(std::move(key)); }
  void pressExtended(int scanCode) { keys.push_back(std::string{'\0', static_cast<char>(scanCode)}); }

  std::deque<std::string> keys;
  bool terminal = false;
  bool lost = false;
  int updates = 0, suspends = 0, resumes = 0;
};

class FakeProcessRunner final : public ProcessRunner {
 public:
  int run(const std::vector<std::string>& argv, ChildStreams streams) override {
    runs.push_back(argv);
    lastStreams = streams;
    if (onRun) return onRun(argv);
    return exitStatus;
  }
  std::vector<std::vector<std::string>> runs;
  ChildStreams lastStreams;
  std::function<int(const std::vector<std::string>&)> onRun;
  int exitStatus = 0;
};

}  // namespace vinylorn::testing
