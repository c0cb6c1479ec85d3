// Asks the caller's terminal for its cursor position: any answer means ANSI.
#include "door/door.h"

namespace vinylorn {

void Door::DetectTerminal() {
  if (caller.localMode) {
    caller.ansiMode = true;
    return;
  }
  Port* line = port();
  if (line == nullptr) return;
  for (int attempt = 0; attempt < 2; ++attempt) {
    line->purgeInput();
    sendToCaller(output_.escapeChar() + "[6n");
    pauseSeconds(2, false);
    checkCarrier();
    while (line->dataWaiting()) {
      if (line->readChar() == '[') {
        caller.ansiMode = true;
        line->purgeInput();
        return;
      }
    }
  }
}

}  // namespace vinylorn
