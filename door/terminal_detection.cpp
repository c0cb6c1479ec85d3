// Asks the caller's terminal what it is: any answer means ANSI. The probe
// waits only until the terminal has answered its last question, so an ANSI
// caller goes on at once; a caller that answers nothing is asked twice.
#include "door/door.h"
#include "door/terminal_probe.h"

namespace vinylorn {

namespace {

constexpr int attempts = 2;
constexpr int answerSeconds = 2;

}  // namespace

void Door::DetectTerminal() {
  if (caller.localMode) {
    caller.ansiMode = true;
    return;
  }
  Port* line = line_.port();
  if (line == nullptr) return;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    line->purgeInput();
    line_.send(TerminalProbe::request(output_.escapeChar()));
    line_.flush();
    TerminalProbe probe;
    const std::int32_t asked = watch_.SecondsOfDay();
    for (;;) {
      while (line->dataWaiting()) probe.take(static_cast<char>(line->readChar()));
      if (probe.closed() || watch_.secondsSince(asked) >= answerSeconds) break;
      const std::array<int, 3> inputs{line->pollDescriptor(), -1, -1};
      clock().waitForInput(inputs, 1);
      checkCarrier();
    }
    if (probe.answered()) {
      caller.ansiMode = true;
      output_.setTerminal({.rows = probe.rows(), .columns = probe.columns(), .cterm = probe.cterm()});
      line->purgeInput();
      return;
    }
  }
}

}  // namespace vinylorn
