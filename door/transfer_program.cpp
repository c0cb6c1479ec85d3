// A transfer program on the caller's line, watched while it runs: it may
// hold the line, never the node.
#include <array>
#include <cstdint>
#include <memory>

#include "door/door.h"

namespace vinylorn {

namespace {

// How long a terminal's answer to the cursor request may follow a key that
// was typed before the terminal took the request.
constexpr int answerSeconds = 2;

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
    status = processes().runOnLine(argv, *line, setting, [&] { return !line->callerGone() && !timeLimitReached(); });
  }
  checkCarrier();
  // The caller's receiver still reads the line for a moment after the
  // protocol's last bytes: what the door sent then would be lost to it.
  clock().sleepSeconds(1);
  port_->purgeInput();
  if (caller.ansiMode) screenConfirmation_ = ScreenConfirmation::Due;
  // The transfer was the caller's doing: the idle time starts again.
  noteActivity(SecondsOfDay());
  WatchCall();
  return status;
}

void Door::askScreenConfirmation() {
  if (screenConfirmation_ != ScreenConfirmation::Due) return;
  screenConfirmation_ = ScreenConfirmation::Asked;
  sendToCaller("\x1b[6n");
}

int Door::confirmScreen(int key) {
  if (screenConfirmation_ != ScreenConfirmation::Asked) return key;
  if (input_.callerKeys().positionReported()) {
    screenConfirmation_ = ScreenConfirmation::None;
    return 0;
  }
  if (key == 0) return 0;
  screenConfirmation_ = ScreenConfirmation::None;
  if (answerFollows()) return key;
  keysAhead_.clear();
  repaintCallersView();
  return 0;
}

// Keys that come meanwhile wait in keysAhead_ for readCallerKey.
bool Door::answerFollows() {
  const std::int32_t start = SecondsOfDay();
  while (secondsSince(start) < answerSeconds) {
    while (port_->dataWaiting()) {
      const int byte = port_->readChar();
      noteActivity(SecondsOfDay());
      const int key = input_.callerKeys().take(byte, watch_.lastActivity());
      if (input_.callerKeys().positionReported()) return true;
      if (key != 0) keysAhead_.push_back(key);
    }
    checkCarrier();
    const std::array<int, 3> inputs{port_->pollDescriptor(), -1, -1};
    clock().waitForInput(inputs, 1);
  }
  return false;
}

}  // namespace vinylorn
