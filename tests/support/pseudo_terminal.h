// A pseudo-terminal for tests: the test is the terminal's user on the
// master side; the code under test gets the slave side or opens path().
#pragma once

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "platform/file_descriptor.h"

namespace vinylorn::testing {

class PseudoTerminal {
 public:
  // ByTest: the test reads the master side itself. Always: it is read all
  // the time, so drawing never blocks on a full buffer; received() and
  // waitFor() look at what came.
  enum class Reading { ByTest, Always };

  PseudoTerminal(int rows, int columns, Reading reading = Reading::ByTest) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    char name[256];
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, name, nullptr, &size) != 0) throw std::runtime_error("openpty");
    master_ = FileDescriptor(master);
    slave_ = FileDescriptor(slave);
    path_ = name;
    if (reading == Reading::Always) reader_ = std::thread([this] { readAll(); });
  }
  ~PseudoTerminal() {
    if (master_) hangUp();
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_.get(); }
  int slave() const { return slave_.get(); }
  const std::string& path() const { return path_; }
  termios settings() const {
    termios t{};
    tcgetattr(slave_.get(), &t);
    return t;
  }
  void type(std::string_view bytes) const {
    EXPECT_EQ(::write(master_.get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // The terminal's side goes away, as when the sysop's window is closed or
  // the modem drops the line.
  void hangUp() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    master_ = FileDescriptor();
  }

  std::string received() {
    std::lock_guard lock(mutex_);
    return received_;
  }
  void clearReceived() {
    std::lock_guard lock(mutex_);
    received_.clear();
  }
  // Waits until the output holds `text` (or gives up after a while).
  bool waitFor(std::string_view text) {
    for (int i = 0; i < 200; ++i) {
      if (received().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  void readAll() {
    while (!stop_) {
      pollfd p{master_.get(), POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(master_.get(), buffer, sizeof buffer);
      if (n <= 0) continue;
      std::lock_guard lock(mutex_);
      received_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  FileDescriptor master_;
  FileDescriptor slave_;
  std::string path_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
};

}  // namespace vinylorn::testing
