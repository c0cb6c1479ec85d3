// The door's side of the node monitor: a socket in the monitor folder where
// vinylorn-monitor attaches to watch the local screen and press sysop keys.
// Nothing here waits: output a monitor does not take is held back (only the
// newest screen), and a monitor that takes nothing for the stall bound, sends
// what is no message, or goes away is simply dropped.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "nodelink/monitor_folder.h"
#include "platform/clock.h"

namespace vinylorn {

class LocalScreen;

struct MonitorKey {
  int monitor = 0;  // which attached monitor pressed it
  std::string key;  // as SysopConsole::readKey gives keys
};

// What the sysop should hear of offering a node.
struct MonitorOpening {
  std::string problem;      // why the node is not offered (the run goes on without); empty when it is
  bool distrusted = false;  // the problem is a folder others could plant files in
  std::string taken;        // another live door has this node number: which, and how this one is named
};

class MonitorEndpoint {
 public:
  virtual ~MonitorEndpoint() = default;
  // Offers the node: its socket and status file.
  virtual MonitorOpening open(const NodeStatus& status) = 0;
  // Brings the status file up to date when something in it changed.
  virtual void publish(const NodeStatus& status) = 0;
  // Readable when a monitor knocks, sends, or can take held-back output; -1
  // when nothing is offered.
  virtual int pollDescriptor() const = 0;
  // Sends the screen to every attached monitor, at the console's bounded
  // frame rate unless forced.
  virtual void show(const LocalScreen& screen, bool force) = 0;
  // One key from a monitor without waiting.
  virtual std::optional<MonitorKey> readKey() = 0;
  virtual void flushKeys() = 0;
  // Told as each wait that watched pollDescriptor() ends. When the wait found
  // nothing to read there, a look of the endpoint's own would find nothing
  // either: none is made until the next wait, or a frame's time while the
  // door is busy (screens still go out at once).
  virtual void waitEnded(bool readable) = 0;
  // Whole seconds until a monitor that takes nothing of what is held for it
  // passes the stall bound, so that a long wait wakes to drop it then; none
  // while no monitor is behind.
  virtual std::optional<int> secondsUntilStallBound() const = 0;
  // Asks that monitor to run the sysop's shell on its own terminal in folder;
  // false when it is no longer attached.
  virtual bool startShell(int monitor, const std::string& folder) = 0;
  // True until that monitor's shell ends or the monitor goes.
  virtual bool shellRunning(int monitor) = 0;
};

struct MonitorEndpointSettings {
  std::filesystem::path folder = "monitor";
  // A monitor that takes none of its held-back output this long is dropped.
  int stallSeconds = 60;
};

// The frame rate and the stall bound are measured on clock; the status
// file's time stamps come from wallClock.
std::unique_ptr<MonitorEndpoint> makeMonitorEndpoint(MonitorEndpointSettings settings, Clock& wallClock,
                                                     MonotonicClock& clock);
// --no-monitor: offers nothing.
std::unique_ptr<MonitorEndpoint> makeNoMonitorEndpoint();

}  // namespace vinylorn
