// Fakes of the platform interfaces, for tests and benchmarks.
#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "nodelink/monitor_endpoint.h"
#include "platform/clock.h"
#include "platform/local_screen.h"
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
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            secondOfDay_ / 3600,
            secondOfDay_ / 60 % 60,
            secondOfDay_ % 60};
  }
  void sleepSeconds(int seconds) override {
    sleptSeconds += seconds;
    advance(seconds);
    if (onAdvance) onAdvance();
  }
  // The fake day's moment, taken as UTC.
  long long secondsSinceEpoch() override { return days_.time_since_epoch().count() * 86400LL + secondOfDay_; }
  // A wait lasts the whole seconds it was given, one at a time. A test's
  // hook may make input in any of them, so a wait that calls one ends after
  // that second, as a real wait ends when input comes; anything may then be
  // readable.
  std::uint32_t waitForInput(std::span<const int>, int wholeSeconds) override {
    for (int second = 0; second < std::max(wholeSeconds, 1); ++second) {
      ++waits;
      advance(1);
      if (onAdvance) {
        onAdvance();
        break;
      }
    }
    wokenAt.push_back(secondOfDay_);
    return ~std::uint32_t{0};
  }

  // Called after every advance that a wait or sleep makes: a test feeds input here.
  std::function<void()> onAdvance;
  int waits = 0;             // seconds spent waiting for input
  std::vector<int> wokenAt;  // the second of the day each wait for input ended in
  int sleptSeconds = 0;

 private:
  std::chrono::sys_days days_{};
  int secondOfDay_ = 0;
};

// A monotonic clock that moves only when a port waits, a test advances it
// or it is read: each wait for room takes its whole limit at once, so stall
// limits pass without real waiting, and each reading is perReading after the
// one before.
class FakeMonotonicClock final : public MonotonicClock {
 public:
  std::chrono::milliseconds elapsed() override {
    const std::chrono::milliseconds now = elapsed_;
    elapsed_ += perReading;
    return now;
  }
  bool waitForRoom(int, std::chrono::milliseconds limit) override {
    ++waits;
    elapsed_ += limit;
    return true;
  }

  void advance(std::chrono::milliseconds by) { elapsed_ += by; }

  int waits = 0;
  std::chrono::milliseconds perReading{0};

 private:
  std::chrono::milliseconds elapsed_{0};
};

// The line a fake connection gives a transfer program: its streams, and the
// caller gone when the connection's flag says so.
class FakeTransferLine final : public TransferLine {
 public:
  FakeTransferLine(ChildStreams streams, const bool& gone) : streams_(streams), gone_(gone) {}
  ChildStreams streams() const override { return streams_; }
  void wait(int, int) override {}
  bool callerGone() override { return gone_; }

 private:
  ChildStreams streams_;
  const bool& gone_;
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
    held += text.size();
  }
  std::size_t outputBlock() const override { return block; }
  bool carrierNeedsLooking() const override { return serialLine; }
  void refresh() override { ++refreshes; }
  void flush() override {
    held = 0;
    ++flushes;
    flushedAt.push_back(sent.size());
  }
  int pollDescriptor() const override { return -1; }
  std::unique_ptr<TransferLine> transferLine() override { return std::make_unique<FakeTransferLine>(streams, lost); }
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
  ChildStreams streams;  // what a transfer program would get
  bool isOpen = true;
  bool lost = false;
  bool serialLine = false;  // its carrier shows only when asked
  int opens = 0, closes = 0, purges = 0, sends = 0, flushes = 0, refreshes = 0;
  std::size_t held = 0;                     // bytes sent since the last flush
  std::vector<std::size_t> flushedAt;       // how much had been sent at each flush
  std::size_t block = 64 * 1024;            // the port's output block
  std::optional<std::pair<int, int>> size;  // columns, rows the caller reports
  std::function<bool()> stallWatch;         // what the door installed
};

// The sysop's side without a terminal, with scripted keys.
class FakeConsole final : public SysopConsole {
 public:
  bool hasTerminal() const override { return terminal; }
  void update(const LocalScreen& screen, bool) override {
    ++updates;
    shown = screen.cells();
    if (onUpdate) onUpdate();
  }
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
  LocalScreen::Cells shown{};      // what the terminal was last brought up to
  std::function<void()> onUpdate;  // after each update: a test lets time pass here
};

// Attached monitors as the door sees them: scripted keys, what they were
// shown and what the listing was told.
class FakeMonitorEndpoint final : public MonitorEndpoint {
 public:
  MonitorOpening open(const NodeStatus& status) override {
    published.push_back(status);
    return opening;
  }
  void publish(const NodeStatus& status) override { published.push_back(status); }
  int pollDescriptor() const override { return -1; }
  void show(const LocalScreen& screen, bool) override {
    if (frames.empty() || frames.back() != screen.cells()) frames.push_back(screen.cells());
  }
  std::optional<MonitorKey> readKey() override {
    if (keys.empty()) return std::nullopt;
    MonitorKey key = keys.front();
    keys.pop_front();
    return key;
  }
  void flushKeys() override { keys.clear(); }
  void waitEnded(bool) override {}
  std::optional<int> secondsUntilStallBound() const override { return stallBoundIn; }
  bool startShell(int monitor, const std::string& folder) override {
    shellMonitor = monitor;
    shellFolder = folder;
    return monitorAttached;
  }
  // Each poll is one wait of the door's; the shell ends after shellPolls.
  bool shellRunning(int) override { return shellPolls-- > 0; }

  void press(int monitor, std::string key) { keys.push_back({monitor, std::move(key)}); }
  void pressExtended(int monitor, int scanCode) { press(monitor, std::string{'\0', static_cast<char>(scanCode)}); }
  // The caller's rows of every screen shown, for a look at what monitors saw.
  bool everShowed(std::string_view text) const {
    for (const LocalScreen::Cells& cells : frames) {
      std::string rows;
      for (LocalScreen::Cell cell : cells) rows += static_cast<char>(cell & 0xFF);
      if (rows.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::deque<MonitorKey> keys;
  std::vector<LocalScreen::Cells> frames;
  std::vector<NodeStatus> published;
  MonitorOpening opening;
  bool monitorAttached = true;
  int shellMonitor = 0;
  std::string shellFolder;
  int shellPolls = 0;
  std::optional<int> stallBoundIn;
};

class FakeProcessRunner final : public ProcessRunner {
 public:
  int run(const std::vector<std::string>& argv, ChildStreams streams, const std::filesystem::path& folder) override {
    runs.push_back(argv);
    lastStreams = streams;
    lastFolder = folder;
    if (onRun) return onRun(argv);
    return exitStatus;
  }
  // A program on a line runs for runningSeconds, asking keepRunning before
  // each as the real runner does (tick moves a test's clock); a no ends its
  // group.
  int runOnLine(const std::vector<std::string>& argv, TransferLine& line, const LineSetting& setting,
                const std::function<bool()>& keepRunning) override {
    ++lineRuns;
    runs.push_back(argv);
    lastStreams = line.streams();
    lastStreams.error = setting.error;
    lastFolder = setting.folder;
    for (int second = 0; second < runningSeconds; ++second) {
      if (!keepRunning()) {
        ++groupsEnded;
        return 128 + 15;
      }
      if (tick) tick();
    }
    return onRun ? onRun(argv) : exitStatus;
  }
  std::vector<std::vector<std::string>> runs;
  ChildStreams lastStreams;
  std::filesystem::path lastFolder;
  std::function<int(const std::vector<std::string>&)> onRun;
  int exitStatus = 0;
  int runningSeconds = 0;
  std::function<void()> tick;
  int lineRuns = 0, groupsEnded = 0;
};

}  // namespace vinylorn::testing
