// A transfer program on the caller's line, watched while it runs: it may
// hold the line, never the node.
#include <memory>

#include "door/door.h"

namespace vinylorn {

// The program runs on the caller's line (on the sysop's terminal in a local
// run) under the watchdogs: a hang-up, a caller gone or not taking output,
// or the time limit ends its whole process group, and then the call as the
// watchdogs say.
void Door::runTransferProgram(const std::vector<std::string>& argv) {
  if (caller.localMode || !port_) {
    console().suspend();
    processes().run(argv, {});
    console().resume();
    return;
  }
  if (std::unique_ptr<TransferLine> line = port_->transferLine()) {
    processes().runOnLine(argv, *line, [&] { return !line->callerGone() && !timeLimitReached(); });
  }
  checkCarrier();
  // The caller's receiver still reads the line for a moment after the
  // protocol's last bytes: what the door sent then would be lost to it.
  clock().sleepSeconds(1);
  port_->purgeInput();
  // The transfer was the caller's doing: the idle time starts again.
  noteActivity(SecondsOfDay());
  WatchCall();
}

}  // namespace vinylorn
