// One attached monitor: the node's screen on the sysop's terminal, the
// sysop's keys to the node, and the sysop's shell when the node asks for it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nodelink/monitor_protocol.h"
#include "platform/clock.h"
#include "platform/local_screen.h"
#include "platform/process.h"
#include "platform/sysop_console.h"

namespace vinylorn {

struct SessionSettings {
  char detachKey = '\x1d';
  // Shown over the bottom row for a moment on attach, e.g. "Ctrl-] detaches".
  std::string notice;
  std::chrono::milliseconds noticeTime{5000};
  std::vector<std::string> shell = {"/bin/sh"};
  // Columns and rows of the sysop's terminal; nullopt when unknown.
  std::function<std::optional<std::pair<int, int>>()> terminalSize = [] { return std::nullopt; };
  // Whether the node still offers itself: a connection it closes then was
  // this monitor's alone.
  std::function<bool()> nodeGoesOn = [] { return false; };
};

enum class SessionEnd {
  Detached,      // the detach key; the call goes on
  CallEnded,     // the door closed the connection after showing its screen, at the call's end
  Dropped,       // the door closed it while the call goes on: this monitor did not keep up
  Refused,       // closed before any screen: not the door's user or root
  Broken,        // the node sent what is no message of a door
  TerminalLost,  // the sysop's terminal went, or a hang-up signal
};

class MonitorSession {
 public:
  // The notice's time is measured on clock.
  MonitorSession(int connection, SysopConsole& console, ProcessRunner& processes, MonotonicClock& clock,
                 SessionSettings settings);
  SessionEnd run();

 private:
  std::optional<SessionEnd> takeKeys();
  std::optional<SessionEnd> receive();
  void runShell(const std::string& folder);
  // How the connection's end reads: the call is over, this monitor was
  // dropped, or the door refused it.
  SessionEnd ended() const;
  void queue(wire::MessageType type, std::string_view payload);
  bool flushOutgoing();
  void compose();
  bool noticeShowing() const;
  int waitMilliseconds() const;

  int connection_;
  SysopConsole& console_;
  ProcessRunner& processes_;
  MonotonicClock& clock_;
  SessionSettings settings_;
  LocalScreen frame_;      // the node's screen as last received
  LocalScreen displayed_;  // what the terminal shows: the frame and any notice
  wire::MessageReader reader_;
  std::string outgoing_;  // keys the door has not taken yet
  bool sawScreen_ = false;
  bool noticeShown_ = false;
  bool dirty_ = true;
  std::optional<std::pair<int, int>> shownSize_;
  std::chrono::milliseconds noticeEnds_{0};
};

}  // namespace vinylorn
