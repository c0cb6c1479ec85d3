// Test bodies in child processes of their own: for what belongs to a whole
// process (standard streams, signal dispositions, resource limits, the
// hang-up flag) and for several processes at once on shared files.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "platform/file_descriptor.h"

namespace vinylorn::testing {

class ChildProcess {
 public:
  // No child.
  ChildProcess() = default;
  // The child runs body and ends with what it returns as its exit status,
  // never returning into the test; an exception ends it with status 125
  // after saying what on stderr.
  explicit ChildProcess(const std::function<int()>& body) : pid_(fork()) {
    if (pid_ != 0) return;
    int status = 125;
    try {
      status = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child process: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "child process: an unknown exception\n");
    }
    _exit(status);
  }
  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess() {
    if (pid_ > 0) wait();
  }

  pid_t pid() const { return pid_; }
  void kill(int signal) const {
    if (pid_ > 0) ::kill(pid_, signal);
  }
  // The exit status, or 128 + the signal that ended the child; -1 when
  // there is no child (fork failed, or it was waited for already).
  int wait() {
    if (pid_ <= 0) return -1;
    int status = 0;
    if (waitpid(std::exchange(pid_, -1), &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

// A child whose body reports in words: report() waits for it and gives what
// it said, empty when all went well.
class ReportingChild {
 public:
  explicit ReportingChild(const std::function<std::string()>& body) : child_(start(body)) {}
  // The pipe goes before the child is waited for: a child still writing to
  // a report nobody reads ends instead of blocking.
  ~ReportingChild() { reading_ = FileDescriptor(); }
  ReportingChild(const ReportingChild&) = delete;
  ReportingChild& operator=(const ReportingChild&) = delete;

  std::string report() {
    if (child_.pid() < 0) return "fork failed";
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(reading_.get(), buffer, sizeof buffer)) > 0;)
      result.append(buffer, static_cast<std::size_t>(n));
    const int status = child_.wait();
    if (status > 128) return "child died with signal " + std::to_string(status - 128);
    return result;
  }

 private:
  ChildProcess start(const std::function<std::string()>& body) {
    int ends[2];
    if (pipe(ends) != 0) return ChildProcess();
    FileDescriptor reading(ends[0]);
    FileDescriptor writing(ends[1]);
    ChildProcess child([&] {
      reading = FileDescriptor();
      std::string result;
      try {
        result = body();
      } catch (const std::exception& e) {
        result = std::string("exception: ") + e.what();
      }
      (void)!::write(writing.get(), result.data(), result.size());
      return 0;
    });
    writing = FileDescriptor();
    reading_ = std::move(reading);
    return child;
  }

  FileDescriptor reading_;  // set by start(), so declared before child_
  ChildProcess child_;
};

inline std::string inChild(const std::function<std::string()>& body) { return ReportingChild(body).report(); }

}  // namespace vinylorn::testing
