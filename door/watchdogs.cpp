// The call watchdogs: idle limit, time limit, the idle port refresh and the
// carrier test, all ending the call through DoorExit.
#include <string>

#include "core/numbers.h"
#include "door/door.h"
#include "door/screen_layout.h"
#include "door/watch_times.h"

namespace vinylorn {

namespace {

std::string keyboardTimeoutText(int limitSeconds) {
  return "Keyboard timeout after" + numberText(limitSeconds / 60) + "." +
         trimmedNumberText(limitSeconds % 60 * 100 / 60) + " minutes . . .";
}

}  // namespace

void Door::WatchCall() {
  const std::int32_t idleSeconds = watch_.idleSeconds();
  const std::int16_t idleLimitSeconds = watch_.idleLimitSeconds();

  if (idleSeconds > idleLimitSeconds) {
    NewLines(2);
    PrintText(keyboardTimeoutText(idleLimitSeconds), {.foreground = 12, .beep = true, .newLine = true, .centre = true});
    refreshConsole(true);
    pauseSeconds(3, false);
    DoorExit("Y");
  }
  if (watch_.timeExpired()) {
    NewLines(1);
    PrintText("Sorry, but your time has expired!", {.foreground = 12, .beep = true, .newLine = true, .centre = true});
    DoorExit("Y");
  }

  screen().setCursor(output_.cursorRow(), output_.cursorColumn());
  if (inIdleRefreshWindow(idleSeconds) && !caller.localMode && line_.port() != nullptr) {
    // A socket or stdio connection is left alone here; a serial line is
    // set up again without dropping the call.
    line_.port()->refresh();
    if (line_.port()->carrierLost()) OnCarrierLost();
  }
}

void Door::OnCarrierLost() {
  if (caller.localDisplay) {
    ClearScreen(0);
    LocalScreen& local = screen();
    local.setCursor(10, 20);
    local.setAttribute(attribute::lightRed);
    local.print("Carrier lost ...");
    local.setAttribute(attribute::lightCyan);
    local.print(" Loading ");
    local.print(caller.bbsName);
    local.newLine();
    refreshConsole(true);
  }
  DoorExit("N");
}

// OnCarrierLost when the connection says the caller is gone (a safe point).
void Door::checkCarrier() {
  if (exiting_) return;
  // Without a caller the sysop at the console is the one using the door: its
  // terminal gone, or a hang-up signal, ends the run.
  if (caller.localMode) {
    if (console().terminalLost() || hangupSignalled()) DoorExit("N");
    return;
  }
  if (line_.carrierLost()) OnCarrierLost();
}

}  // namespace vinylorn
