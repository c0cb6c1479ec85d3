// The sysop's side of the call owns the sysop's two status rows (the call's
// figures or the key reminder), the sysop's keys from the local keyboard and
// the monitors and their dispatch, the node monitor (the listing's status of
// the caller and the activity, the sysop's terminal and the monitors kept up
// to date with the local screen, a monitor's shell), whether a chat holds the
// line, and the lines the sysop reads on stderr when the run ends. The chat,
// the shell at the local terminal and ending the call print to the caller:
// they are the door's, asked for through SysopSideDoor.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "door/caller_output.h"
#include "door/status_line.h"
#include "dropfiles/caller_record.h"
#include "nodelink/monitor_endpoint.h"
#include "platform/clock.h"
#include "platform/sysop_console.h"

namespace vinylorn {

// The sysop's keys speak DOS key codes: first character + 256 * second
// (extended keys are scan code * 256).
int keyCode(std::string_view key);

// What the sysop's keys and the node monitor ask of the door.
class SysopSideDoor {
 public:
  virtual ~SysopSideDoor() = default;
  virtual void SysopChat() = 0;
  virtual void SysopShell() = 0;
  // The sysop ends the call with the farewell (DoorExit "Y"); it does not return.
  virtual void endCall() = 0;
  // ESC in a chat: true when it ends the chat's line.
  virtual bool endChatLine() = 0;
  // A warning in the logs and on stderr; logWarningLine: in the logs only.
  virtual void LogWarning(std::string_view text) = 0;
  virtual void logWarningLine(std::string_view text) = 0;
};

struct SysopSideParts {
  CallerRecord& caller;
  CallerOutput& output;  // the cursor, and the local mirror the rows are drawn on
  Clock& clock;
  SysopConsole& console;
  MonitorEndpoint& monitors;
  const std::filesystem::path& folder;  // the door's folder, for the listing and a monitor's shell
  SysopSideDoor& door;
};

class SysopSide {
 public:
  explicit SysopSide(SysopSideParts parts) : parts_(parts) {}

  // ---- status rows (status_line.cpp) ----------------------------------
  void DrawStatusLine();
  void ToggleStatusHelp();
  bool statusHelpShown() const { return statusHelpShown_; }

  // ---- the sysop's keys (sysop_keys.cpp, node_monitor.cpp) --------------
  // One key of the sysop's without waiting, "" when none.
  std::string readKey();
  // What a wait for the sysop's keys watches besides the caller's line.
  std::array<int, 2> descriptors();
  // True: the key ends the LineInput it came in.
  bool dispatchKey(std::string_view key);
  // The monitor whose key was read last; none for the local keyboard.
  std::optional<int> keyMonitor() const { return keyMonitor_; }

  bool inChat() const { return inChat_; }
  void chat(bool open) { inChat_ = open; }

  // ---- node monitor (node_monitor.cpp) ----------------------------------
  // Offers the node to monitors once the caller record is known.
  void openNodeMonitor();
  // "main menu", "browsing record 12": for the node listing.
  const std::string& activity() const { return activity_; }
  void setActivity(std::string_view activity);
  // The caller, the minutes left and the activity, for the listing.
  void publishNodeStatus();
  // Brings the sysop's terminal and the monitors up to date with the local screen.
  void refreshConsole(bool force);
  // The sysop's shell on that monitor's own terminal, until it ends.
  void runShellOnMonitor(int monitor);

  // ---- the notes for stderr ----------------------------------------------
  // ReportFailure's line (with the detail) and the warnings, one a line;
  // main prints them once the sysop's terminal is released.
  const std::string& failureNote() const { return failureNote_; }
  void noteFailure(std::string line) { failureNote_ = std::move(line); }
  void addToFailureNote(std::string_view text) { failureNote_ += text; }
  const std::string& warningNote() const { return warningNote_; }
  void noteWarning(std::string_view line) {
    warningNote_ += line;
    warningNote_ += '\n';
  }

 private:
  LocalScreen& screen() { return parts_.output.mirror(); }
  void showKeyReminder();
  void drawStatusRows();
  bool toggleBoardFlag(bool& flag);
  void localDisplayKey();
  NodeStatus nodeStatus();
  // The door's folder as an absolute path, worked out once.
  const std::string& doorFolder();

  SysopSideParts parts_;
  StatusRows statusRows_;
  bool statusHelpShown_ = false;
  bool inChat_ = false;
  std::optional<int> keyMonitor_;
  std::string activity_ = "starting";
  std::string doorFolder_;
  std::string failureNote_;
  std::string warningNote_;
};

}  // namespace vinylorn
