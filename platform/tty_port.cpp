#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/file_descriptor.h"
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
  ~TtyPort() override { restoreLine(); }

  bool carrierNeedsLooking() const override { return true; }

  void refresh() override {
    // Errors show as a lost carrier on the next test.
    if (isOpen() && saved_) applyLineSettings();
  }

  // No device open yet: the descriptor is -1 and reports no size.
  std::optional<std::pair<int, int>> windowSize() const override { return terminalWindowSize(descriptor_.get()); }

 protected:
  Line openLine() override {
    if (!descriptor_) openDevice();
    termios settings{};
    if (tcgetattr(descriptor_.get(), &settings) != 0) throwPortFailure(errno, "read the settings of", device_);
    saved_ = settings;
    if (!applyLineSettings()) {
      int error = errno;
      saved_.reset();
      throwPortFailure(error, "set up", device_);
    }
    return {descriptor_.get(), descriptor_.get()};
  }

  void closeLine() override { restoreLine(); }

  bool lineDropped() override {
    int status = 0;
    if (ioctl(descriptor_.get(), TIOCMGET, &status) == 0) return !(status & TIOCM_CAR);
    // No modem lines to read (a pseudo-terminal): the reads tell.
    return errno == EIO;
  }

 private:
  void openDevice() {
    // Non-blocking so the open does not wait for a carrier; blocking again
    // afterwards because a transfer program gets this descriptor.
    FileDescriptor descriptor(::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor) throwPortFailure(errno, "open", device_);
    if (!isatty(descriptor.get())) throwPortFailure(ENOTTY, "open", device_);
    fcntl(descriptor.get(), F_SETFL, fcntl(descriptor.get(), F_GETFL) & ~O_NONBLOCK);
    descriptor_ = std::move(descriptor);
  }

  bool applyLineSettings() {
    termios line = serialLineSettings(*saved_);
    return tcsetattr(descriptor_.get(), TCSANOW, &line) == 0;
  }

  void restoreLine() {
    if (!saved_ || !descriptor_) return;
    tcsetattr(descriptor_.get(), TCSANOW, &*saved_);
    saved_.reset();
  }

  std::string device_;
  FileDescriptor descriptor_;
  std::optional<termios> saved_;
};

}  // namespace

std::unique_ptr<Port> makeTtyPort(const std::string& device, int stallSeconds, MonotonicClock& clock) {
  return std::make_unique<TtyPort>(device, stallSeconds, clock);
}

}  // namespace vinylorn
