#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/stream_port.h"
#include "platform/terminal_settings.h"

namespace vinylorn {

namespace {

constexpr int callerInput = 0;
constexpr int callerOutput = 1;

// The caller on standard input and output, as most boards run doors. When
// the board leaves a pseudo-terminal in line mode, it is raw while the port
// is open and gets its settings back on every way out.
class StdioPort final : public StreamPort {
 public:
  StdioPort(int stallSeconds, MonotonicClock& clock) : StreamPort(stallSeconds, clock, false) {}
  ~StdioPort() override { restoreTerminal(); }

  std::optional<std::pair<int, int>> windowSize() const override { return terminalWindowSize(callerInput); }

 protected:
  Line openLine() override {
    if (isatty(callerInput)) {
      termios settings{};
      if (tcgetattr(callerInput, &settings) != 0) throwPortFailure(errno, "read the settings of", "standard input");
      termios raw = rawTerminalSettings(settings);
      if (tcsetattr(callerInput, TCSANOW, &raw) != 0) throwPortFailure(errno, "set up", "standard input");
      saved_ = settings;
    }
    return {callerInput, callerOutput};
  }

  void closeLine() override { restoreTerminal(); }

 private:
  void restoreTerminal() {
    if (!saved_) return;
    tcsetattr(callerInput, TCSANOW, &*saved_);
    saved_.reset();
  }

  std::optional<termios> saved_;
};

}  // namespace

std::unique_ptr<Port> makeStdioPort(int stallSeconds, MonotonicClock& clock) {
  return std::make_unique<StdioPort>(stallSeconds, clock);
}

}  // namespace vinylorn
