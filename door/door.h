// The door framework: one Door per run owns the caller record, the
// framework's state in five parts and the platform objects, and offers the
// framework's operations under their own names (each group's file named
// below). Operations that "do not return" throw ProgramEnd (orderly) or
// Failure (reported) up to main.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/call_watch.h"
#include "door/caller_output.h"
#include "door/door_platform.h"
#include "door/line_entry.h"
#include "door/screen_cache.h"
#include "door/screen_layout.h"
#include "door/start_up_results.h"
#include "door/sysop_side.h"

namespace vinylorn {

class ScreenFile;
struct DropFileStop;

class Door {
 public:
  explicit Door(DoorPlatform platform);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // ---- the caller record, the parts (to read) and the platform ----------
  CallerRecord caller;  // plain data: filled by the drop file, kept current, written back
  const CallerOutput& output() const { return output_; }
  const LineEntry& input() const { return input_; }
  CallWatch& watch() { return watch_; }
  const CallWatch& watch() const { return watch_; }
  const StartUpResults& startUp() const { return startUp_; }
  const SysopSide& sysop() const { return sysop_; }
  LocalScreen& screen() { return output_.mirror(); }
  const LocalScreen& screen() const { return output_.mirror(); }
  Clock& clock() { return platform_.clock; }
  const Environment& environment() const { return platform_.environment; }
  Port* port() { return port_.get(); }  // null in a local run

  // ---- start-up (start_up.cpp) ------------------------------------------
  void DoorStartUp(std::string_view commandLineText);  // the board's words, the door's options taken out
  void nameDoor(std::string_view title, std::string_view version);
  void clearLocalScreen() { screen().clearWindow(); }
  void colourForAnsi() {  // an ANSI caller gets colour, whatever the drop file said
    if (caller.ansiMode) caller.colourMode = true;
  }
  // Installed directly by tests, and by the start-up itself; utf8: the
  // connection decodes what a UTF-8 caller types into code page 437.
  void useStartUp(StartUpResults results) { startUp_ = std::move(results); }
  void usePort(std::unique_ptr<Port> port, bool utf8 = false);

  // ---- caller output (caller_output.cpp) --------------------------------
  void PrintText(std::string_view text, const PrintOptions& options = {});
  void ClearScreen(int background);
  void NewLines(int count);
  void ClearToLineEnd(int row, int column, int background);
  void SaveScreen(LocalScreen::Cells& cells) const;
  void placeCursor(int row, int column) { output_.placeCursor(row, column); }  // no output
  void flushCaller();  // what the port holds back goes out: before every wait

  // ---- line input (line_input.cpp) --------------------------------------
  void LineInput(const InputOptions& options);
  void FlushInput(int mode);
  void keepLineOpen() { input_.keepOpen(); }
  void resumeEntry(std::string text) { input_.text() = std::move(text); }  // after a chat or the shell

  // ---- call watchdogs (watchdogs.cpp; the limits and the clock in watch()) --
  void WatchCall();
  [[noreturn]] void OnCarrierLost();

  // ---- transfer programs (transfer_program.cpp) -------------------------
  // The program's exit status as ProcessRunner gives it (-1: it could not
  // be started); a call that ends meanwhile ends as the watchdogs say.
  int runTransferProgram(const std::vector<std::string>& argv, const LineSetting& setting);
  // After a transfer a terminal's own dialogue (minicom's box) may swallow
  // the screen the door draws next. At the first wait for a key the door asks
  // an ANSI caller's terminal where its cursor is; a key that comes before
  // the answer was typed at a screen the caller did not get, and brings the
  // screen again instead of acting.
  void askScreenConfirmation();
  // The caller's key as the confirmation leaves it: 0 when it was taken.
  int confirmScreen(int key);

  // ---- status rows and sysop keys (status_line.cpp, sysop_keys.cpp) -----
  void DrawStatusLine();
  void ToggleStatusHelp();
  bool dispatchSysopKey(std::string_view key);      // true: the key ends the LineInput
  void setInChat(bool open) { sysop_.chat(open); }  // tests, and the chat itself
  void SysopShell();
  void RepaintScreen(const LocalScreen::Cells& cells);

  // ---- display files, pauses, terminal (display_files.cpp, terminal_detection.cpp, screen_size.cpp)
  void DisplayFile(std::string_view fileName);
  void PressEnter();
  void pauseSeconds(int seconds, bool localKeyEnds);
  void DetectTerminal();
  void CheckScreenSize();
  // Columns and rows of the caller's screen: the connection's report (the
  // telnet window size, as it is now), else the probe's answer, else what
  // CTerm has, else 80x24; a size of nothing or beyond belief is no report.
  std::pair<int, int> callerScreenSize() const;

  // ---- exit and failure log (door_exit.cpp) -----------------------------
  [[noreturn]] void DoorExit(std::string_view option);
  [[noreturn]] void ReportFailure(int failureCode, int location, std::string_view detail = {});
  void ShowBanner(std::string_view text, std::string_view fill, int row, int column, int attribute);
  void LogWarning(std::string_view text);
  // ---- the sysop's log (sysop_log.cpp) -----------------------------------
  // One dated line in vinylorn.log beside HNGWAY.ERR, for what the sysop
  // needs to mend a failure or a set-up (paths, the system's reasons).
  void LogForSysop(std::string_view text);

  // ---- node monitor and the sysop's terminal (node_monitor.cpp, door.cpp)
  void openNodeMonitor();
  void setActivity(std::string_view activity);

 private:
  class Entry;  // the reply LineInput is reading
  SysopConsole& console() { return platform_.console; }
  MonitorEndpoint& monitors() { return *platform_.monitors; }
  ProcessRunner& processes() { return platform_.processes; }
  const std::filesystem::path& folder() const { return platform_.folder; }

  int linesBelowCallerRows() const;
  void sendToCaller(std::string_view text);  // unless localMode: the only path to the port
  void writeLocal(std::string_view text);    // to the mirror while localDisplay is on
  // Start-up and exit.
  std::vector<std::string> readConfiguration();
  void applyLocalDefaults();
  void openCallerPort();
  // A configuration error: a line on stderr (at the end of the run), in
  // HNGWAY.ERR and in vinylorn.log naming the file, the line and what was
  // expected.
  void LogConfigurationError(std::string_view file, int line, std::string_view problem);
  // The one line a caller gets when the door must end the call on a failure
  // or a set-up error; tellCallerOnSetUpError tells it unless the caller is gone.
  void tellCallerTheDoorMustClose();
  void tellCallerOnSetUpError();
  // What the drop-file readers' stops show on the local screen before the run ends.
  [[noreturn]] void endOnDropFileStop(const DropFileStop& stop);
  void sayFarewell();
  void writeDropFileBack();
  void showErrorBanner(std::string_view message, std::uint8_t messageAttribute);
  void appendToFailureLog(const std::string& line, int location);
  // The line ReportFailure appends to HNGWAY.ERR.
  std::string failureLogLine(int failureCode, int location);
  // The logs' date and time of day.
  std::string dateText();  // mm-dd-yyyy
  std::string timeText();  // hh:mm:ss
  bool anyoneWatches();
  // The log lines of a warning (HNGWAY.ERR, vinylorn.log), without the note for stderr.
  void logWarningLine(std::string_view text);
  // A screen file's bytes to the caller and the mirror (display_files.cpp).
  void showScreen(ScreenFile& file);
  // Keys and limits.
  // The caller's line as a reply reads it: the caller is on it unless the
  // run is local; a wait watches its descriptor (none off the line).
  bool callerOnLine() const { return !caller.localMode && port_; }
  bool callerKeyWaiting() { return callerOnLine() && port_->inputHeld(); }
  int callerDescriptor() const { return callerOnLine() ? port_->pollDescriptor() : -1; }
  int readCallerKey();
  // A key the caller sent that goes into the reply: under the FOSSIL driver a
  // star never does.
  bool reachesEntry(int key) const { return key != 0 && !(startUp_.useFossil && key == '*'); }
  std::string readSysopKey();
  std::array<int, 2> sysopDescriptors();
  void checkCarrier();
  void repaintCallersView();
  bool answerFollows();
  // Status rows, sysop keys, repaint.
  void showKeyReminder();
  bool toggleBoardFlag(bool& flag);
  bool endChatLine();
  void SysopChat();
  void sysopLocalDisplayKey();
  void repaintCallersRows(const LocalScreen::Cells& cells);
  void repaintMirror(const LocalScreen::Cells& cells);
  // Node monitor; refreshConsole brings the sysop's terminal and the
  // monitors up to date with the local screen.
  void refreshConsole(bool force);
  void publishNodeStatus();
  NodeStatus nodeStatus();
  const std::string& doorFolder();
  void runShellOnMonitor(int monitor);

  DoorPlatform platform_;
  std::unique_ptr<MonitorEndpoint> noMonitors_;  // platform_.monitors when none was given
  bool exiting_ = false;                         // DoorExit runs at most once
  CallerOutput output_;
  LineEntry input_;
  CallWatch watch_{platform_.clock, caller};
  StartUpResults startUp_;
  SysopSide sysop_;
  ScreenCache screens_;
  // Last, so that it goes first: its stall watch reads the call watch.
  std::unique_ptr<Port> port_;
  enum class ScreenConfirmation { None, Due, Asked } screenConfirmation_ = ScreenConfirmation::None;
  std::deque<int> keysAhead_;  // read while the door waited for the terminal's answer
};

}  // namespace vinylorn
