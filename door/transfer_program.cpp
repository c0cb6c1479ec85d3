// A transfer program on the caller's line, watched while it runs: it may
// hold the line, never the node.
#include <memory>

#include "door/door.h"

namespace vinylorn {

// The program runs on the caller's line (on the sysop's terminal in a local
// run) under the watchdogs: a hang-up, a caller gone or not taking output,
// or the time limit ends its whole process group, and then the call as the
// watchdogs say.
int Door::runTransferProgram(const std::vector<std::string>& argv, const LineSetting& setting) {
  if (caller.localMode || !line_.port()) {
    console().suspend();
    const int status = processes().run(argv, {}, setting.folder);
    console().resume();
    return status;
  }
  int status = -1;
  if (std::unique_ptr<TransferLine> line = line_.port()->transferLine()) {
    status =
        processes().runOnLine(argv, *line, setting, [&] { return !line->callerGone() && !watch_.timeLimitReached(); });
  }
  checkCarrier();
  // The caller's receiver still reads the line for a moment after the
  // protocol's last bytes: what the door sent then would be lost to it.
  clock().sleepSeconds(1);
  line_.port()->purgeInput();
  line_.confirmScreenAfterTransfer();
  // The transfer was the caller's doing: the idle time starts again.
  watch_.noteActivity(watch_.SecondsOfDay());
  WatchCall();
  return status;
}

}  // namespace vinylorn
