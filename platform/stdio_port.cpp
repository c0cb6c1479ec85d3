#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/stream_port.h"
#include "platform/terminal_settings.h"

namespace vinylorn {

namespace {

// The caller on standard input and output, as most boards run doors. When
// the board leaves a pseudo-terminal in line mode, it is raw while the port
// is open and gets its settings back on every way out.
class StdioPort final : public StreamPort {
 public:
  StdioPort(int input, int output, int stallSeconds, MonotonicClock& clock)
      : StreamPort(stallSeconds, clock, false), input_(input), output_(output) {}
  ~StdioPort() override { restoreTerminal(); }

  std::optional<std::pair<int, int>> windowSize() const override { return terminalWindowSize(input_); }

 protected:
  Line openLine() override {
    if (isatty(input_)) {
      termios settings{};
      if (tcgetattr(input_, &settings) != 0) throwPortFailure(errno, "read the settings of", "standard input");
      termios raw = rawTerminalSettings(settings);
      if (tcsetattr(input_, TCSANOW, &raw) != 0) throwPortFailure(errno, "set up", "standard input");
      saved_ = settings;
    }
    return {input_, output_};
  }

  void closeLine() override { restoreTerminal(); }

 private:
  void restoreTerminal() {
    if (!saved_) return;
    tcsetattr(input_, TCSANOW, &*saved_);
    saved_.reset();
  }

  int input_;
  int output_;
  std::optional<termios> saved_;
};

}  // namespace

std::unique_ptr<Port> makeStdioPort(int stallSeconds, MonotonicClock& clock) {
  return makeStdioPortOn(STDIN_FILENO, STDOUT_FILENO, stallSeconds, clock);
}

std::unique_ptr<Port> makeStdioPortOn(int input, int output, int stallSeconds, MonotonicClock& clock) {
  return std::make_unique<StdioPort>(input, output, stallSeconds, clock);
}

}  // namespace vinylorn
