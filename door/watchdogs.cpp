// The call watchdogs: idle limit, time limit, the idle port refresh and the
// carrier test, all ending the call through DoorExit.
#include <string>

#include "core/numbers.h"
#include "door/door.h"
#include "door/screen_layout.h"
#include "door/watch_times.h"

namespace vinylorn {

namespace {

constexpr std::int32_t secondsPerDay = 86400;

std::string keyboardTimeoutText(int limitSeconds) {
  return "Keyboard timeout after" + numberText(limitSeconds / 60) + "." +
         trimmedNumberText(limitSeconds % 60 * 100 / 60) + " minutes . . .";
}

}  // namespace

std::int32_t Door::SecondsOfDay() {
  ClockReading now = clock().now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

std::int32_t Door::secondsSince(std::int32_t earlier) {
  const std::int32_t elapsed = SecondsOfDay() - earlier;
  return elapsed < 0 ? elapsed + secondsPerDay : elapsed;
}

std::int16_t Door::MinuteOfDay() {
  ClockReading now = clock().now();
  return static_cast<std::int16_t>(now.hour * 60 + now.minute);
}

void Door::WatchCall() {
  if (!watch_.activitySeen()) noteActivity(SecondsOfDay());
  const std::int32_t idleSeconds = secondsSince(watch_.lastActivity());
  const std::int16_t idleLimitSeconds = watch_.idleLimitSeconds();

  if (idleSeconds > idleLimitSeconds) {
    NewLines(2);
    PrintText(keyboardTimeoutText(idleLimitSeconds), {.foreground = 12, .beep = true, .newLine = true, .centre = true});
    refreshConsole(true);
    pauseSeconds(3, false);
    DoorExit("Y");
  }
  if (timeExpired(caller.minutesLeft)) {
    NewLines(1);
    PrintText("Sorry, but your time has expired!", {.foreground = 12, .beep = true, .newLine = true, .centre = true});
    DoorExit("Y");
  }

  screen().setCursor(output_.cursorRow(), output_.cursorColumn());
  if (inIdleRefreshWindow(idleSeconds) && !caller.localMode && port() != nullptr) {
    // A socket or stdio connection is left alone here; a serial line is
    // set up again without dropping the call.
    port()->refresh();
    if (port()->carrierLost()) OnCarrierLost();
  }
}

// True once the idle or the time limit is reached; only reads the clock and
// the caller record (bringing its time accounting up to date), so it is safe
// to ask while output waits.
bool Door::callLimitReached() {
  if (watch_.activitySeen() && secondsSince(watch_.lastActivity()) > watch_.idleLimitSeconds()) return true;
  return timeLimitReached();
}

// The time limit alone, asked the same way.
bool Door::timeLimitReached() {
  updateTimeAccounting(caller, MinuteOfDay());
  return timeExpired(caller.minutesLeft);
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
  if (port() != nullptr && port()->carrierLost()) OnCarrierLost();
}

}  // namespace vinylorn
