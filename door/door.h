// The door framework: one Door per run owns the caller record, the
// framework's state in six parts and the platform objects, and offers the
// framework's operations under their own names (each group's file named
// below). The parts with behaviour of their own (the caller's line, the call
// watch, the sysop's side) are reached through line(), watch() and sysop();
// what prints to the caller or ends the call stays here. Operations that
// "do not return" throw ProgramEnd (orderly) or Failure (reported) up to main.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/call_watch.h"
#include "door/caller_line.h"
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

class Door : private CallerLineDoor, private SysopSideDoor {
 public:
  explicit Door(DoorPlatform platform);
  ~Door() override;
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // ---- the caller record, the parts and the platform --------------------
  CallerRecord caller;  // plain data: filled by the drop file, kept current, written back
  CallerOutput& output() { return output_; }
  const CallerOutput& output() const { return output_; }
  LineEntry& input() { return input_; }
  const LineEntry& input() const { return input_; }
  CallWatch& watch() { return watch_; }
  const CallWatch& watch() const { return watch_; }
  const StartUpResults& startUp() const { return startUp_; }
  SysopSide& sysop() { return sysop_; }
  const SysopSide& sysop() const { return sysop_; }
  LocalScreen& screen() { return output_.mirror(); }
  const LocalScreen& screen() const { return output_.mirror(); }
  Clock& clock() { return platform_.clock; }
  const Environment& environment() const { return platform_.environment; }
  CallerLine& line() { return line_; }

  // ---- start-up (start_up.cpp) ------------------------------------------
  void DoorStartUp(std::string_view commandLineText);  // the board's words, the door's options taken out
  void nameDoor(std::string_view title, std::string_view version);
  void clearLocalScreen() { screen().clearWindow(); }
  void colourForAnsi() {  // an ANSI caller gets colour, whatever the drop file said
    if (caller.ansiMode) caller.colourMode = true;
  }

  // ---- caller output (caller_output.cpp) --------------------------------
  void PrintText(std::string_view text, const PrintOptions& options = {});
  void ClearScreen(int background);
  void NewLines(int count);

  // ---- line input (line_input.cpp) --------------------------------------
  void LineInput(const InputOptions& options);
  void FlushInput(int mode);

  // ---- transfer programs (transfer_program.cpp) -------------------------
  // The program's exit status as ProcessRunner gives it (-1: it could not
  // be started); a call that ends meanwhile ends as the watchdogs say.
  int runTransferProgram(const std::vector<std::string>& argv, const LineSetting& setting);

  // ---- display files, pauses, terminal (display_files.cpp, terminal_detection.cpp, screen_size.cpp)
  void DisplayFile(std::string_view fileName);
  void PressEnter();
  void DetectTerminal();
  void CheckScreenSize();

  // ---- exit and failure log (door_exit.cpp) -----------------------------
  [[noreturn]] void DoorExit(std::string_view option);
  [[noreturn]] void ReportFailure(int failureCode, int location, std::string_view detail = {});
  void LogWarning(std::string_view text) override;

  // ---- node monitor (node_monitor.cpp) -----------------------------------
  void setActivity(std::string_view activity) { sysop_.setActivity(activity); }

 private:
  class Entry;                   // the reply LineInput is reading
  friend struct DoorInnerSteps;  // unit tests drive the steps below one at a time
  // Installed by the start-up (start_up.cpp).
  void useStartUp(StartUpResults results) { startUp_ = std::move(results); }
  // A row cleared from a column on, and the caller's screen kept and drawn
  // again (caller_output.cpp, sysop_keys.cpp).
  void ClearToLineEnd(int row, int column, int background);
  void SaveScreen(LocalScreen::Cells& cells) const;
  void RepaintScreen(const LocalScreen::Cells& cells);
  // The call watchdogs (watchdogs.cpp; the limits and the clock are the call watch's).
  void WatchCall();
  [[noreturn]] void OnCarrierLost();
  // The sysop's shell at the terminal whose F5 asked for it (sysop_keys.cpp).
  void SysopShell() override;
  // A wait of whole seconds that a local key may end early (door.cpp).
  void pauseSeconds(int seconds, bool localKeyEnds);
  // Text in 8x8 letters of the PC's font, drawn on the local screen (door_exit.cpp).
  void ShowBanner(std::string_view text, std::string_view fill, int row, int column, int attribute);
  // One dated line in vinylorn.log beside HNGWAY.ERR, for what the sysop
  // needs to mend a failure or a set-up (paths, the system's reasons) (sysop_log.cpp).
  void LogForSysop(std::string_view text);
  SysopConsole& console() { return platform_.console; }
  MonitorEndpoint& monitors() { return *platform_.monitors; }
  ProcessRunner& processes() { return platform_.processes; }
  const std::filesystem::path& folder() const { return platform_.folder; }

  int linesBelowCallerRows() const;
  void writeLocal(std::string_view text);  // to the mirror while localDisplay is on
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
  void logWarningLine(std::string_view text) override;
  // A screen file's bytes to the caller and the mirror (display_files.cpp).
  void showScreen(ScreenFile& file);
  // Keys and limits.
  void checkCarrier() override;
  void repaintCallersView() override;
  // Status rows, sysop keys, repaint.
  bool endChatLine() override;
  void endCall() override { DoorExit("Y"); }
  void SysopChat() override;
  // What a chat or the shell puts back when it ends: the caller's screen, the
  // cursor and the entry the caller was typing.
  struct CallerView {
    LocalScreen::Cells cells{};
    int row = 0;
    int column = 0;
    std::string entry;
  };
  CallerView saveCallerView() const;
  void restoreCallerView(const CallerView& view);
  void repaintCallersRows(const LocalScreen::Cells& cells);
  void repaintMirror(const LocalScreen::Cells& cells);
  void refreshConsole(bool force) { sysop_.refreshConsole(force); }

  DoorPlatform platform_;
  std::unique_ptr<MonitorEndpoint> noMonitors_;  // platform_.monitors when none was given
  bool exiting_ = false;                         // DoorExit runs at most once
  CallerOutput output_;
  LineEntry input_;
  CallWatch watch_{platform_.clock, caller};
  StartUpResults startUp_;
  SysopSide sysop_{{.caller = caller,
                    .output = output_,
                    .clock = platform_.clock,
                    .console = platform_.console,
                    .monitors = *platform_.monitors,
                    .folder = platform_.folder,
                    .door = *this}};
  ScreenCache screens_;
  // Last, so that it goes first: its port's stall watch reads the call watch.
  CallerLine line_{watch_, platform_.clock, caller, startUp_, *this};
};

}  // namespace vinylorn
