// The node monitor from the door's side: monitors' keys join the local
// keyboard's, the listing learns who is on the node and where, and a
// monitor's F5 runs the sysop's shell on that monitor's own terminal.
#include <filesystem>
#include <system_error>

#include "core/cp437.h"
#include "door/sysop_side.h"
#include "platform/port.h"

namespace vinylorn {

namespace {

std::string absoluteFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::canonical(folder, error);
  return (error ? std::filesystem::absolute(folder, error) : path).string();
}

}  // namespace

// One key of the sysop's without waiting: the local keyboard's, else an
// attached monitor's. Both go through the same sysop keys.
std::string SysopSide::readKey() {
  std::string key = parts_.console.readKey();
  if (!key.empty()) {
    keyMonitor_ = std::nullopt;
    return key;
  }
  std::optional<MonitorKey> fromMonitor = parts_.monitors.readKey();
  if (!fromMonitor) return {};
  keyMonitor_ = fromMonitor->monitor;
  return std::move(fromMonitor->key);
}

// What a wait for the sysop's keys watches besides the caller's line.
std::array<int, 2> SysopSide::descriptors() {
  return {parts_.console.pollDescriptor(), parts_.monitors.pollDescriptor()};
}

// Offers the node to monitors once the caller record is known.
void SysopSide::openNodeMonitor() {
  const MonitorOpening opening = parts_.monitors.open(nodeStatus());
  if (!opening.problem.empty()) {
    const std::string text = "no node monitor (" + opening.problem + ")";
    noteWarning("vinylorn: " + text);
    // Only a folder another user could plant files in is the sysop's to mend.
    if (opening.distrusted) parts_.door.logWarningLine(text);
  }
  if (!opening.taken.empty()) parts_.door.LogWarning(opening.taken);
}

// Where the caller is ("main menu", "browsing record 12"), for the listing.
void SysopSide::setActivity(std::string_view activity) {
  activity_ = activity;
  publishNodeStatus();
}

// The caller, the minutes left and the activity, for the listing.
void SysopSide::publishNodeStatus() { parts_.monitors.publish(nodeStatus()); }

// Brings the sysop's terminal and the monitors up to date.
void SysopSide::refreshConsole(bool force) {
  parts_.console.update(screen(), force);
  parts_.monitors.show(screen(), force);
}

const std::string& SysopSide::doorFolder() {
  if (doorFolder_.empty()) doorFolder_ = absoluteFolder(parts_.folder);
  return doorFolder_;
}

NodeStatus SysopSide::nodeStatus() {
  const CallerRecord& caller = parts_.caller;
  NodeStatus status;
  status.node = caller.nodeNumber;
  status.callerName = cp437::toUtf8(caller.callerName);
  status.minutesLeft = caller.minutesLeft;
  status.activity = activity_;
  status.folder = doorFolder();
  return status;
}

// The caller waits as for the local shell; the door goes on when the shell
// ends or that monitor goes away. The watchdogs rest meanwhile, as they do
// while a local shell runs, but a hang-up signal is not kept waiting for a
// shell on another terminal: the board ends the door soon after it.
void SysopSide::runShellOnMonitor(int monitor) {
  MonitorEndpoint& monitors = parts_.monitors;
  if (!monitors.startShell(monitor, doorFolder())) return;
  const std::array<int, 1> wake{monitors.pollDescriptor()};
  while (!hangupSignalled() && monitors.shellRunning(monitor)) {
    refreshConsole(true);
    monitors.waitEnded((parts_.clock.waitForInput(wake, 1) & 1u) != 0);
  }
}

}  // namespace vinylorn
