// The node monitor from the door's side: monitors' keys join the local
// keyboard's, the listing learns who is on the node and where, and a
// monitor's F5 runs the sysop's shell on that monitor's own terminal.
#include <filesystem>
#include <system_error>

#include "core/cp437.h"
#include "door/door.h"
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
std::string Door::readSysopKey() {
  std::string key = console().readKey();
  if (!key.empty()) {
    sysop_.keyFrom(std::nullopt);
    return key;
  }
  std::optional<MonitorKey> fromMonitor = monitors().readKey();
  if (!fromMonitor) return {};
  sysop_.keyFrom(fromMonitor->monitor);
  return std::move(fromMonitor->key);
}

// What a wait for the sysop's keys watches besides the caller's line.
std::array<int, 2> Door::sysopDescriptors() { return {console().pollDescriptor(), monitors().pollDescriptor()}; }

// Offers the node to monitors once the caller record is known.
void Door::openNodeMonitor() {
  const MonitorOpening opening = monitors().open(nodeStatus());
  if (!opening.problem.empty()) {
    const std::string text = "no node monitor (" + opening.problem + ")";
    sysop_.noteWarning("vinylorn: " + text);
    // Only a folder another user could plant files in is the sysop's to mend.
    if (opening.distrusted) logWarningLine(text);
  }
  if (!opening.taken.empty()) LogWarning(opening.taken);
}

// Where the caller is ("main menu", "browsing record 12"), for the listing.
void Door::setActivity(std::string_view activity) {
  sysop_.setActivity(activity);
  publishNodeStatus();
}

// The caller, the minutes left and the activity, for the listing.
void Door::publishNodeStatus() { monitors().publish(nodeStatus()); }

const std::string& Door::doorFolder() {
  if (sysop_.doorFolder().empty()) sysop_.setDoorFolder(absoluteFolder(platform_.folder));
  return sysop_.doorFolder();
}

NodeStatus Door::nodeStatus() {
  NodeStatus status;
  status.node = caller.nodeNumber;
  status.callerName = cp437::toUtf8(caller.callerName);
  status.minutesLeft = caller.minutesLeft;
  status.activity = sysop_.activity();
  status.folder = doorFolder();
  return status;
}

// The caller waits as for the local shell; the door goes on when the shell
// ends or that monitor goes away. The watchdogs rest meanwhile, as they do
// while a local shell runs, but a hang-up signal is not kept waiting for a
// shell on another terminal: the board ends the door soon after it.
void Door::runShellOnMonitor(int monitor) {
  if (!monitors().startShell(monitor, doorFolder())) return;
  const std::array<int, 1> wake{monitors().pollDescriptor()};
  while (!hangupSignalled() && monitors().shellRunning(monitor)) {
    refreshConsole(true);
    monitors().waitEnded((clock().waitForInput(wake, 1) & 1u) != 0);
  }
}

}  // namespace vinylorn
