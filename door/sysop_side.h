// The sysop's side of the call: whether the status rows show the key
// reminder, whether a chat holds the line, which keyboard the last sysop key
// came from, where the node listing says the caller is, and the lines the
// sysop reads on stderr when the run ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vinylorn {

// The sysop's keys speak DOS key codes: first character + 256 * second
// (extended keys are scan code * 256).
int keyCode(std::string_view key);

class SysopSide {
 public:
  bool statusHelpShown() const { return statusHelpShown_; }
  void showStatusHelp(bool shown) { statusHelpShown_ = shown; }

  bool inChat() const { return inChat_; }
  void chat(bool open) { inChat_ = open; }

  // The monitor whose key was read last; none for the local keyboard.
  std::optional<int> keyMonitor() const { return keyMonitor_; }
  void keyFrom(std::optional<int> monitor) { keyMonitor_ = monitor; }

  // "main menu", "browsing record 12": for the node listing.
  const std::string& activity() const { return activity_; }
  void setActivity(std::string_view activity) { activity_ = activity; }

  // The door's folder as an absolute path, for the listing and a monitor's
  // shell; empty until it is first worked out.
  const std::string& doorFolder() const { return doorFolder_; }
  void setDoorFolder(std::string folder) { doorFolder_ = std::move(folder); }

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
  bool statusHelpShown_ = false;
  bool inChat_ = false;
  std::optional<int> keyMonitor_;
  std::string activity_ = "starting";
  std::string doorFolder_;
  std::string failureNote_;
  std::string warningNote_;
};

}  // namespace vinylorn
