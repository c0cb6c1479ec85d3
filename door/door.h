// The door framework: one Door per run holds the caller record, the output
// and input state and the platform objects, and offers the framework's
// operations under their own names. Operations that "do not return" throw
// ProgramEnd (orderly) or Failure (reported) up to main.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/call_watch.h"
#include "door/caller_keys.h"
#include "door/caller_output.h"
#include "door/line_entry.h"
#include "door/start_up_results.h"
#include "door/sysop_side.h"
#include "door/screen_layout.h"
#include "dropfiles/caller_record.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/local_screen.h"
#include "platform/monitor_endpoint.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/sysop_console.h"

namespace vinylorn {

// What a Door runs on. Tests pass fakes.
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
};

// Local keys and the sysop-key dispatch speak DOS key codes: first
// character + 256 * second (extended keys are scan code * 256).
int keyCode(std::string_view key);

class Door {
 public:
  explicit Door(DoorPlatform platform);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // ---- shared state ----------------------------------------------------
  CallerRecord caller;

  // The caller output: the tracked cursor, the escape character and line end.
  const CallerOutput& output() const { return output_; }
  LocalScreen& screen() { return output_.mirror(); }
  const LocalScreen& screen() const { return output_.mirror(); }
  Clock& clock() { return platform_.clock; }
  SysopConsole& console() { return platform_.console; }
  MonitorEndpoint& monitors() { return *platform_.monitors; }
  ProcessRunner& processes() { return platform_.processes; }
  const Environment& environment() const { return platform_.environment; }
  const std::filesystem::path& folder() const { return platform_.folder; }
  // The caller's connection; null in a local run.
  Port* port() { return port_.get(); }
  // Installs a connection directly (tests, and the start-up itself); utf8:
  // it decodes what a UTF-8 caller types into code page 437.
  void usePort(std::unique_ptr<Port> port, bool utf8 = false);

  // ---- start-up (door start-up) -----------------------------------------
  // args: the words after the program name, options already taken out.
  void DoorStartUp(std::string_view commandLineText);
  // The application's title and version, for the status rows and the farewell.
  void nameDoor(std::string_view title, std::string_view version);
  // The local screen cleared before the start-up draws on it.
  void clearLocalScreen() { screen().clearWindow(); }
  // An ANSI caller gets colour, whatever the drop file said of it.
  void colourForAnsi() {
    if (caller.ansiMode) caller.colourMode = true;
  }
  // What the command line and the configuration said; read-only after the start-up.
  const StartUpResults& startUp() const { return startUp_; }
  // Records them whole (tests, and the start-up itself).
  void useStartUp(StartUpResults results) { startUp_ = std::move(results); }

  // ---- caller output ----------------------------------------------------
  void PrintText(std::string_view text, const PrintOptions& options = {});
  void ClearScreen(int background);
  void NewLines(int count);
  void ClearToLineEnd(int row, int column, int background);
  // The local screen's cells (a DOS video page and its retrace wait mean nothing here).
  void SaveScreen(LocalScreen::Cells& cells) const;
  // Moves the tracked cursor without output (a restored screen, a pause put back).
  void placeCursor(int row, int column) { output_.placeCursor(row, column); }
  // Sends to the caller unless localMode; the only path to the port.
  void sendToCaller(std::string_view text);
  // Writes to the local console stream when localDisplay is on.
  void writeLocal(std::string_view text);

  // ---- keyboard and line input -------------------------------------------
  void LineInput(const InputOptions& options);
  void FlushInput(int mode);
  // The line input: the last reply, the one-shot keep-open flag.
  const LineEntry& input() const { return input_; }
  // The next LineInput ends without a line end (a pause prompt keeps its row).
  void keepLineOpen() { input_.keepOpen(); }
  // The entry typed so far, back after a chat or the shell took the line.
  void resumeEntry(std::string text) { input_.text() = std::move(text); }

  // ---- call watchdogs ---------------------------------------------------
  std::int32_t SecondsOfDay();
  std::int16_t MinuteOfDay();
  // Seconds from earlier, a SecondsOfDay reading, to now; an interval that
  // passed midnight gains a day.
  std::int32_t secondsSince(std::int32_t earlier);
  void WatchCall();
  // The call watch: the last key of either side, the idle limit.
  const CallWatch& watch() const { return watch_; }
  // A key of the caller's or the sysop's at this SecondsOfDay: the idle time counts from it.
  void noteActivity(std::int32_t second) { watch_.noteActivity(second); }
  // True once the idle or the time limit is reached; only reads the clock and
  // the caller record (bringing its time accounting up to date), so it is safe
  // to ask while output waits.
  bool callLimitReached();
  // The time limit alone, asked the same way.
  bool timeLimitReached();
  [[noreturn]] void OnCarrierLost();
  // Runs OnCarrierLost when the connection says the caller is gone (a safe point).
  void checkCarrier();

  // ---- transfer programs --------------------------------------------------
  // Runs a transfer program on the caller's line (on the sysop's terminal
  // in a local run) and waits for it under the watchdogs: a hang-up, a
  // caller gone or not taking output, or the time limit ends the program's
  // whole process group, and then the call as the watchdogs say.
  void runTransferProgram(const std::vector<std::string>& argv);

  // ---- sysop status line --------------------------------------------------
  void DrawStatusLine();
  // The sysop's side: the key reminder shown, a chat, the listing's activity, the notes.
  const SysopSide& sysop() const { return sysop_; }
  void ToggleStatusHelp();

  // ---- sysop keys, chat and shell -------------------------------------------
  // Returns true when the key ends the current LineInput (ESC during chat).
  bool dispatchSysopKey(std::string_view key);
  // A chat holds the line: ESC ends a line, F10 does nothing (tests, and the chat itself).
  void setInChat(bool open) { sysop_.chat(open); }
  void SysopChat();
  void SysopShell();
  void RepaintScreen(const LocalScreen::Cells& cells);

  // ---- display files and pause prompts ---------------------------------------
  void DisplayFile(std::string_view fileName);
  void PressEnter();

  // ---- door exit and error log ----------------------------------------------
  [[noreturn]] void DoorExit(std::string_view option);
  [[noreturn]] void ReportFailure(int failureCode, int location, std::string_view detail = {});
  void ShowBanner(std::string_view text, std::string_view fill, int row, int column, int attribute);
  // The line appended to HNGWAY.ERR.
  std::string failureLogLine(int failureCode, int location);
  // A condition the sysop should mend that does not stop the run: one line
  // in HNGWAY.ERR ("Hingeway: WARNING text  ON date AT time") and one on
  // stderr at the end of the run.
  void LogWarning(std::string_view text);

  // ---- terminal detection ---------------------------------------------------
  void DetectTerminal();
  // After DetectTerminal: a caller whose connection reports a screen smaller
  // than 80x24 is told the size the door needs, then the run goes on.
  void CheckScreenSize();

  // ---- node monitor ------------------------------------------------------
  // One key of the sysop's without waiting: the local keyboard's, else an
  // attached monitor's. Both go through the same sysop keys.
  std::string readSysopKey();
  // What a wait for the sysop's keys watches besides the caller's line.
  std::array<int, 2> sysopDescriptors();
  // Offers the node to monitors once the caller record is known.
  void openNodeMonitor();
  // Where the caller is ("main menu", "browsing record 12"), for the listing.
  void setActivity(std::string_view activity);
  // The caller, the minutes left and the activity for the listing.
  void publishNodeStatus();

  // A wait of whole seconds that a local key ends early (the stop messages).
  void pauseSeconds(int seconds, bool localKeyEnds);
  // Brings the sysop's terminal up to date.
  void refreshConsole(bool force);
  // The clock's date and time texts: mm-dd-yyyy and hh:mm:ss.
  std::string dateText();
  std::string timeText();

 private:
  std::vector<std::string> readConfiguration();
  void sayFarewell();
  void writeDropFileBack();
  // The local screen cleared to the "ERROR!" banner, with a bell, and the message under it.
  void showErrorBanner(std::string_view message, std::uint8_t messageAttribute);
  void appendToFailureLog(const std::string& line, int location);
  void applyLocalDefaults();
  void openCallerPort();
  void statusField(int row, int column, std::string_view text, std::uint8_t attribute = attribute::statusBar);
  // The sysop keys' handlers; true ends the LineInput the key came in.
  bool toggleBoardFlag(bool& flag);
  bool endChatLine();
  void sysopLocalDisplayKey();
  // The key reminder on the status rows, whatever they showed.
  void showKeyReminder();
  // RepaintScreen's two halves: colour runs to the caller, the cells to the mirror.
  void repaintCallersRows(const LocalScreen::Cells& cells);
  void repaintMirror(const LocalScreen::Cells& cells);
  std::string readLocalKey();
  // The reply LineInput is reading.
  class Entry;
  // The caller's next key through the caller-key parser, 0 when none. Every byte the
  // caller sends is activity, the bytes of a cursor key too.
  int readCallerKey();
  NodeStatus nodeStatus();
  const std::string& doorFolder();
  void runShellOnMonitor(int monitor);

  DoorPlatform platform_;
  CallerOutput output_;
  std::unique_ptr<Port> port_;
  bool utf8Port_ = false;
  LineEntry input_;
  CallWatch watch_;
  StartUpResults startUp_;
  bool exiting_ = false;  // DoorExit runs at most once
  std::unique_ptr<MonitorEndpoint> noMonitors_;
  SysopSide sysop_;
};

}  // namespace vinylorn
