#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/stream_port.h"
#include "platform/terminal_settings.h"

namespace vinylorn {

namespace {

// A serial line with a modem: the board set its speed and keeps it open;
// we add raw 8-bit mode and flow control, read the carrier from DCD, and
// put the line back as we found it.
class TtyPort final : public StreamPort {
 public:
  // A quarter of a second's output at 9600 bps: a stop key acts as soon as
  // on a line the door wrote to a print at a time.
  static constexpr std::size_t lineBlock = 256;

  TtyPort(std::string device, int stallSeconds, MonotonicClock& clock)
      : StreamPort(stallSeconds, clock, false, lineBlock), device_(std::move(device)) {}
  ~TtyPort() override {
    restoreLine();
    if (descriptor_ >= 0) ::close(descriptor_);
  }

  void refresh() override {
    // Errors show as a lost carrier on the next test.
    if (isOpen() && saved_) applyLineSettings();
  }

  // No device open yet: the descriptor is -1 and reports no size.
  std::optional<std::pair<int, int>> windowSize() const override { return terminalWindowSize(descriptor_); }

 protected:
  Line openLine() override {
    if (descriptor_ < 0) openDevice();
    termios settings{};
    if (tcgetattr(descriptor_, &settings) != 0) throwPortFailure(errno, "read the settings of", device_);
    saved_ = settings;
    if (!applyLineSettings()) {
      int error = errno;
      saved_.reset();
      throwPortFailure(error, "set up", device_);
    }
    return {descriptor_, descriptor_};
  }

  void closeLine() override { restoreLine(); }

  bool lineDropped() override {
    int status = 0;
    if (ioctl(descriptor_, TIOCMGET, &status) == 0) return !(status & TIOCM_CAR);
    // No modem lines to read (a pseudo-terminal): the reads tell.
    return errno == EIO;
  }

 private:
  void openDevice() {
    // Non-blocking so the open does not wait for a carrier; blocking again
    // afterwards because a transfer program gets this descriptor.
    int descriptor = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) throwPortFailure(errno, "open", device_);
    if (!isatty(descriptor)) {
      ::close(descriptor);
      throwPortFailure(ENOTTY, "open", device_);
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    descriptor_ = descriptor;
  }

  bool applyLineSettings() {
    termios line = serialLineSettings(*saved_);
    return tcsetattr(descriptor_, TCSANOW, &line) == 0;
  }

  void restoreLine() {
    if (!saved_ || descriptor_ < 0) return;
    tcsetattr(descriptor_, TCSANOW, &*saved_);
    saved_.reset();
  }

  std::string device_;
  int descriptor_ = -1;
  std::optional<termios> saved_;
};

}  // namespace

std::unique_ptr<Port> makeTtyPort(const std::string& device, int stallSeconds, MonotonicClock& clock) {
  return std::make_unique<TtyPort>(device, stallSeconds, clock);
}

}  // namespace vinylorn
