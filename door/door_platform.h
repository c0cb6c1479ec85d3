// What a Door runs on: the clock, the sysop's console, child processes, the
// environment, the caller's connection as the run builds it, the door's
// folder and the node monitor's endpoint. Tests pass fakes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "dropfiles/caller_record.h"
#include "nodelink/monitor_endpoint.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/sysop_console.h"

namespace vinylorn {

struct DoorPlatform {
  Clock& clock;
  SysopConsole& console;
  ProcessRunner& processes;
  const Environment& environment;
  // Builds the caller's connection for a remote run once the caller record
  // is known (DOOR32.SYS names its handle); called by the start-up.
  std::function<std::unique_ptr<Port>(const CallerRecord&)> makePort;
  // The door's folder: configuration-relative names, screens, HNGWAY.ERR.
  std::filesystem::path folder = ".";
  // The command line names the caller's connection (--stdio, --socket, ...):
  // the board has handed a caller over, whatever its drop file says of the
  // port (Linux boards write COM0: or "LOCAL" for a telnet caller).
  bool connectionNamed = false;
  // Where monitors attach; null offers none.
  MonitorEndpoint* monitors = nullptr;
  // The connection makePort builds decodes the caller's UTF-8 (--utf8).
  bool utf8Caller = false;
  // The caller is on that connection from the start (every named one but a
  // listener, which waits for its caller): a start-up that fails can still
  // tell them why the call ends.
  bool callerOnLine = false;
};

}  // namespace vinylorn
