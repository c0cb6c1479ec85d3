#include "platform/transfer_line.h"

#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "platform/file_descriptor.h"
#include "platform/port.h"
#include "platform/retry_on_interrupt.h"
#include "platform/stream_port.h"

namespace vinylorn {

namespace {

// Bytes the relay holds for either side before it stops reading the other.
constexpr std::size_t relayLimit = 64 * 1024;
constexpr std::size_t readSize = 16 * 1024;
constexpr int flushSliceMilliseconds = 1000;

bool tryAgain(int errnoValue) { return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK; }

// A hang-up, a reset or the caller's end of the connection closed.
bool hungUp(int descriptor) {
  pollfd line{descriptor, POLLRDHUP, 0};
  return poll(&line, 1, 0) > 0 && (line.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL));
}

// Output waiting for the caller counts toward the stall bound while
// nothing of it moves.
class StallWatch {
 public:
  StallWatch(int seconds, MonotonicClock& clock)
      : clock_(clock), bound_(seconds > 0 ? seconds : 1), since_(clock.elapsed()) {}
  bool stalled(bool waiting, bool moved) {
    const std::chrono::milliseconds now = clock_.elapsed();
    if (!waiting || moved) since_ = now;
    return now - since_ >= bound_;
  }

 private:
  MonotonicClock& clock_;
  std::chrono::seconds bound_;
  std::chrono::milliseconds since_;
};

// What a direct line says of its output: how much waits for the caller,
// and a mark that changes whenever the caller takes some.
struct OutputQueue {
  long waiting = 0;
  unsigned long long mark = 0;
};

std::optional<OutputQueue> outputQueue(int descriptor) {
  int waiting = 0;
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
      length >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
    if (ioctl(descriptor, TIOCOUTQ, &waiting) != 0) return std::nullopt;
    return OutputQueue{waiting, info.tcpi_bytes_acked};
  }
  // A serial line's queue drains as the caller takes it (a pseudo-terminal's is always empty).
  if (isatty(descriptor) && ioctl(descriptor, TIOCOUTQ, &waiting) == 0)
    return OutputQueue{waiting, static_cast<unsigned long long>(waiting)};
  return std::nullopt;
}

// Both ends of a pipe, each closed when done with and at the latest when the pipe goes.
struct Pipe {
  FileDescriptor read;
  FileDescriptor write;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throwPortFailure(errno, "make a pipe for", "the transfer program");
    read = FileDescriptor(ends[0]);
    write = FileDescriptor(ends[1]);
  }
};

// What both kinds of line keep: the port's watch, the stall clock, and the
// verdict once the caller is gone.
class WatchedLine : public TransferLine {
 protected:
  WatchedLine(LineWatch watch, MonotonicClock& clock) : stall_(watch.stallSeconds, clock), watch_(std::move(watch)) {}

  // A hang-up signal, the line's own carrier, or the connection on descriptor closed.
  bool hangUpOn(int descriptor) { return hangupSignalled() || watch_.dropped() || hungUp(descriptor); }

  bool markGone() {
    gone_ = true;
    watch_.lost();
    return true;
  }

  StallWatch stall_;
  bool gone_ = false;

 private:
  LineWatch watch_;
};

class DirectLine final : public WatchedLine {
 public:
  DirectLine(int input, int output, LineWatch watch, MonotonicClock& clock)
      : WatchedLine(std::move(watch), clock), input_(input), output_(output) {}

  ChildStreams streams() const override { return {input_, output_, ChildStreams::discarded}; }

  void wait(int ready, int milliseconds) override {
    std::array<pollfd, 3> waits{{{ready, POLLIN, 0}, {input_, POLLRDHUP, 0}, {output_, POLLRDHUP, 0}}};
    poll(waits.data(), output_ == input_ ? 2 : 3, milliseconds);
  }

  bool callerGone() override {
    if (gone_) return true;
    if (hangUpOn(input_) || hungUp(output_)) return markGone();
    if (const auto queue = outputQueue(output_)) {
      const bool moved = queue->mark != std::exchange(lastMark_, queue->mark);
      if (stall_.stalled(queue->waiting > 0, moved)) return markGone();
    }
    return false;
  }

 private:
  int input_;
  int output_;
  unsigned long long lastMark_ = 0;
};

class TelnetRelay final : public WatchedLine {
 public:
  TelnetRelay(int socket, TelnetCodec& codec, LineWatch watch, MonotonicClock& clock)
      : WatchedLine(std::move(watch), clock), socket_(socket), codec_(codec) {
    // Only the door's ends: the program's stay blocking.
    fcntl(toProgram_.write.get(), F_SETFL, O_NONBLOCK);
    fcntl(fromProgram_.read.get(), F_SETFL, O_NONBLOCK);
  }

  ChildStreams streams() const override {
    return {toProgram_.read.get(), fromProgram_.write.get(), ChildStreams::discarded};
  }

  // The program holds its own ends now: once it closes them the door sees
  // end of file.
  void programStarted() override {
    toProgram_.read = FileDescriptor();
    fromProgram_.write = FileDescriptor();
  }

  void wait(int ready, int milliseconds) override {
    std::array<pollfd, 4> waits{};
    std::size_t count = 0;
    auto watchFor = [&](int descriptor, short events) {
      if (descriptor >= 0 && events != 0) waits[count++] = {descriptor, events, 0};
    };
    watchFor(ready, POLLIN);
    if (!gone_) {
      watchFor(socket_,
               static_cast<short>((forProgram_.size() < relayLimit ? POLLIN : 0) | (forCaller_.empty() ? 0 : POLLOUT)));
    }
    watchFor(fromProgram_.read.get(), forCaller_.size() < relayLimit ? POLLIN : 0);
    watchFor(toProgram_.write.get(), forProgram_.empty() ? 0 : POLLOUT);
    poll(waits.data(), count, milliseconds);
    if (forCaller_.size() < relayLimit) fromProgram();
    if (forProgram_.size() < relayLimit) fromCaller();
    toCaller();
    toProgram();
  }

  bool callerGone() override {
    if (gone_) return true;
    if (hangUpOn(socket_)) return markGone();
    if (stall_.stalled(!forCaller_.empty(), std::exchange(sent_, 0) > 0)) return markGone();
    return false;
  }

  // What the program wrote before it ended is still in its pipe.
  void finish() override {
    while (forCaller_.size() < 2 * relayLimit && fromProgram()) {
    }
    while (!forCaller_.empty() && !callerGone()) {
      pollfd room{socket_, POLLOUT, 0};
      poll(&room, 1, flushSliceMilliseconds);
      toCaller();
    }
  }

 private:
  // True when it got bytes.
  bool fromProgram() {
    if (!fromProgram_.read) return false;
    char buffer[readSize];
    const ssize_t count = retryOnInterrupt([&] { return ::read(fromProgram_.read.get(), buffer, sizeof buffer); });
    if (count < 0 && tryAgain(errno)) return false;
    if (count <= 0) {
      fromProgram_.read = FileDescriptor();
      return false;
    }
    codec_.send({buffer, static_cast<std::size_t>(count)});
    forCaller_ += codec_.takeOutput();
    return true;
  }

  void fromCaller() {
    if (gone_) return;
    char buffer[readSize];
    const ssize_t count = retryOnInterrupt([&] { return recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT); });
    if (count < 0 && tryAgain(errno)) return;
    if (count <= 0) {
      markGone();
      return;
    }
    codec_.receiveTransfer({buffer, static_cast<std::size_t>(count)}, forProgram_);
    // Answers to the caller's option requests.
    forCaller_ += codec_.takeOutput();
  }

  void toCaller() {
    if (gone_ || forCaller_.empty()) return;
    const ssize_t count = retryOnInterrupt(
        [&] { return send(socket_, forCaller_.data(), forCaller_.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
    if (count < 0 && tryAgain(errno)) return;
    if (count <= 0) {
      markGone();
      return;
    }
    forCaller_.erase(0, static_cast<std::size_t>(count));
    sent_ += static_cast<std::size_t>(count);
  }

  // A program that no longer reads gets nothing more.
  void toProgram() {
    if (forProgram_.empty()) return;
    if (!toProgram_.write) {
      forProgram_.clear();
      return;
    }
    const ssize_t count =
        retryOnInterrupt([&] { return ::write(toProgram_.write.get(), forProgram_.data(), forProgram_.size()); });
    if (count < 0 && tryAgain(errno)) return;
    if (count <= 0) {
      toProgram_.write = FileDescriptor();
      forProgram_.clear();
      return;
    }
    forProgram_.erase(0, static_cast<std::size_t>(count));
  }

  int socket_;
  TelnetCodec& codec_;
  Pipe toProgram_;
  Pipe fromProgram_;
  std::string forCaller_;
  std::string forProgram_;
  std::size_t sent_ = 0;
};

}  // namespace

std::unique_ptr<TransferLine> makeDirectLine(int input, int output, LineWatch watch, MonotonicClock& clock) {
  return std::make_unique<DirectLine>(input, output, std::move(watch), clock);
}

std::unique_ptr<TransferLine> makeTelnetRelay(int socket, TelnetCodec& codec, LineWatch watch, MonotonicClock& clock) {
  return std::make_unique<TelnetRelay>(socket, codec, std::move(watch), clock);
}

}  // namespace vinylorn
