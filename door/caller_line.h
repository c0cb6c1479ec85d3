// The caller's line owns the connection to the caller (none in a local run
// or before the start-up opens it), how the caller's bytes read as keys
// (UTF-8 decoded or not), the keys read ahead while the door waited for the
// terminal's answer, the screen confirmation after a transfer, the carrier
// test and what the connection says of the caller's screen size. It sends
// and reads; what the door shows and when the call ends are the door's.
#pragma once

#include <deque>
#include <memory>
#include <string_view>
#include <utility>

#include "door/call_watch.h"
#include "door/caller_keys.h"
#include "door/caller_output.h"
#include "door/start_up_results.h"
#include "dropfiles/caller_record.h"
#include "platform/clock.h"
#include "platform/port.h"

namespace vinylorn {

// What a key read needs of the door while it waits for the terminal's
// answer to the screen confirmation.
class CallerLineDoor {
 public:
  virtual ~CallerLineDoor() = default;
  // A safe point: the call may end here.
  virtual void checkCarrier() = 0;
  // The screen the caller did not get, again.
  virtual void repaintCallersView() = 0;
};

class CallerLine {
 public:
  CallerLine(CallWatch& watch, Clock& clock, const CallerRecord& caller, const StartUpResults& startUp,
             CallerLineDoor& door)
      : watch_(watch), clock_(clock), caller_(caller), startUp_(startUp), door_(door) {}
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  // Installed by the start-up, and directly by tests; utf8: the connection
  // decodes what a UTF-8 caller types into code page 437.
  void use(std::unique_ptr<Port> port, bool utf8 = false);
  Port* port() { return port_.get(); }  // null in a local run

  // The caller is on the line unless the run is local; a wait watches its
  // descriptor (none off the line).
  bool onLine() const { return !caller_.localMode && port_; }
  bool keyWaiting() { return onLine() && port_->inputHeld(); }
  int descriptor() const { return onLine() ? port_->pollDescriptor() : -1; }
  // The caller's next key through the caller-key parser, 0 when none.
  int readKey();
  // A key the caller sent that goes into the reply: under the FOSSIL driver a
  // star never does.
  bool reachesEntry(int key) const { return key != 0 && !(startUp_.useFossil && key == '*'); }
  // What the caller sent and the parser's sequence in progress are dropped.
  void purgeInput();

  // Unless the run is local: the only path to the port.
  void send(std::string_view text);
  void flush();  // what the port holds back goes out: before every wait
  bool carrierLost() { return port_ && port_->carrierLost(); }
  // The caller is on a line whose carrier a wait cannot see: it is looked at every second.
  bool carrierNeedsLooking() { return onLine() && port_->carrierNeedsLooking(); }

  // After a transfer a terminal's own dialogue (minicom's box) may swallow
  // the screen the door draws next. At the first wait for a key the door asks
  // an ANSI caller's terminal where its cursor is; a key that comes before
  // the answer was typed at a screen the caller did not get, and brings the
  // screen again instead of acting.
  void confirmScreenAfterTransfer();
  void askScreenConfirmation();

  // Columns and rows of the caller's screen: the connection's report (the
  // telnet window size, as it is now), else the probe's answer, else what
  // CTerm has, else 80x24; a size of nothing or beyond belief is no report.
  std::pair<int, int> screenSize(const CallerTerminal& answered) const;

 private:
  // The caller's key as the confirmation leaves it: 0 when it was taken.
  int confirmScreen(int key);
  bool answerFollows();

  CallWatch& watch_;
  Clock& clock_;
  const CallerRecord& caller_;
  const StartUpResults& startUp_;
  CallerLineDoor& door_;
  CallerKeys keys_;
  enum class ScreenConfirmation { None, Due, Asked } screenConfirmation_ = ScreenConfirmation::None;
  std::deque<int> keysAhead_;  // read while the door waited for the terminal's answer
  std::unique_ptr<Port> port_;
};

}  // namespace vinylorn
