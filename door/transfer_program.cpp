// A transfer program on the caller's line, watched while it runs: it may
// hold the line, never the node.
#include <memory>

#include "door/door.h"

namespace vinylorn {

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
