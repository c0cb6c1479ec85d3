// A transfer program on the caller's line, watched while it runs: it may
// hold the line, never the node.
#include <memory>

#include "door/door.h"

namespace vinylorn {

namespace {

// How long the caller's side must send nothing before the door talks
// again: the receiver reads the line for a moment after the protocol's last
// bytes, and what came meanwhile would be lost to it.
constexpr int quietSeconds = 1;
// A caller's side that keeps sending is talked to all the same after this.
constexpr int quietBound = 5;

}  // namespace

// The program runs on the caller's line (on the sysop's terminal in a local
// run) under the watchdogs: a hang-up, a caller gone or not taking output,
// or the time limit ends its whole process group, and then the call as the
// watchdogs say.
int Door::runTransferProgram(const std::vector<std::string>& argv, const LineSetting& setting) {
  if (caller.localMode || !port_) {
    console().suspend();
    const int status = processes().run(argv, {}, setting.folder);
    console().resume();
    return status;
  }
  int status = -1;
  if (std::unique_ptr<TransferLine> line = port_->transferLine()) {
    status = processes().runOnLine(argv, *line, setting,
                                   [&] { return !line->callerGone() && !timeLimitReached(); });
  }
  checkCarrier();
  waitForQuietLine();
  // The transfer was the caller's doing: the idle time starts again.
  noteActivity(SecondsOfDay());
  WatchCall();
  return status;
}

void Door::waitForQuietLine() {
  for (int waited = 0; waited < quietBound; waited += quietSeconds) {
    port_->purgeInput();
    clock().sleepSeconds(quietSeconds);
    if (!port_->dataWaiting()) break;
  }
  port_->purgeInput();
}

}  // namespace vinylorn
