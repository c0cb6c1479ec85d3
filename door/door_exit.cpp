// The two ends of a run: the orderly exit with the farewell and the drop
// file written back, and the failure report with its log line.
#include <algorithm>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/numbers.h"
#include "core/text.h"
#include "door/door.h"
#include "door/exit_status.h"
#include "door/pc_font.h"
#include "door/screen_layout.h"
#include "dropfiles/drop_file.h"
#include "platform/files.h"

namespace vinylorn {

namespace {

constexpr unsigned char fullBlock = 219;

// Blanks that centre a text on a plain caller's 80 columns.
std::string centringPad(std::string_view measured) {
  const std::size_t length = std::min<std::size_t>(measured.size(), 78);
  const double pad = roundHalfEvenWhole((layout::columns - static_cast<double>(length)) / 2.0);
  return std::string(static_cast<std::size_t>(pad), ' ');
}

}  // namespace

void Door::DoorExit(std::string_view option) {
  // A second exit (the carrier lost during the farewell) ends where it is.
  if (exiting_) throw ProgramEnd{exitOrderly};
  exiting_ = true;

  if (startUp_.localRun) {
    screen().setAttribute(attribute::plain);
    screen().newLine();
    screen().print("Returning you to DOS");
    screen().newLine();
    refreshConsole(true);
    throw ProgramEnd{exitOrderly};
  }

  if (upperCase(option) == "Y") sayFarewell();
  writeDropFileBack();
  if (line_.port()) line_.port()->close();
  refreshConsole(true);
  throw ProgramEnd{exitOrderly};
}

void Door::sayFarewell() {
  try {
    NewLines(1);
    const std::string& title = caller.doorTitle;
    const std::string thanks = "Thank you for using ^" + title + "^";
    if (caller.ansiMode)
      PrintText(thanks, {.foreground = 14, .newLine = true, .centre = true, .colourCodes = true});
    else
      PrintText(centringPad("Thank YOU FOR USING " + title) + thanks,
                {.foreground = 14, .newLine = true, .colourCodes = true});
    NewLines(1);
    const std::string board = trim(caller.bbsName);
    const std::string wait = "Please wait while |" + board + "| reloads.";
    if (caller.ansiMode)
      PrintText(wait, {.foreground = 11, .centre = true, .colourCodes = true});
    else
      PrintText(centringPad("PLEASE WAIT WHILE " + board + " RELOADS.") + wait,
                {.foreground = 11, .colourCodes = true});
    PrintText(" ", {.foreground = 15, .newLine = true});
  } catch (const ProgramEnd&) {
    // The caller left during the farewell; the board still gets its drop file.
  }
}

void Door::writeDropFileBack() {
  try {
    WriteDropFile(caller, DropFileContext{environment(), clock().now(), startUp_.configurationLines});
  } catch (const DropFileStop& stop) {
    if (stop.kind != DropFileStop::Kind::NothingToWrite) throw;
    showErrorBanner("Error writing System File!!", attribute::plain);
    refreshConsole(true);
    pauseSeconds(4, false);
  }
}

void Door::ReportFailure(int failureCode, int location, std::string_view detail) {
  std::string note = "vinylorn: " + std::string(failureName(failureCode)) + " (error " + std::to_string(failureCode) +
                     " at " + std::to_string(location) + ")";
  if (!detail.empty()) note += ": " + std::string(detail);
  sysop_.noteFailure(note);

  try {
    tellCallerTheDoorMustClose();
  } catch (...) {
    // The caller may be gone already; the report goes on.
  }

  try {
    showErrorBanner(failureName(failureCode), attribute::blinkingLightRed);
    screen().setAttribute(attribute::brightWhite);
    screen().print("  Aborting.......");
    screen().newLine();
    refreshConsole(true);
    // The pause is for a sysop reading the screen; with nobody there the
    // board gets its node back at once.
    if (anyoneWatches()) pauseSeconds(2, true);
  } catch (...) {
    // The report goes on to the log whatever became of the screen.
  }

  try {
    appendToFailureLog(failureLogLine(failureCode, location), location);
  } catch (...) {
    sysop_.addToFailureNote(" (HNGWAY.ERR could not be written)");
  }
  LogForSysop(note.substr(std::string_view("vinylorn: ").size()));

  // Released, not hung up: the board takes the call back.
  try {
    if (line_.port()) line_.port()->close();
  } catch (...) {
  }
  throw ProgramEnd{exitFailure};
}

// A failure at start-up finds the connection not yet open: it is opened for
// this line when the caller is already on it.
void Door::tellCallerTheDoorMustClose() {
  if (caller.localMode || startUp_.localRun) return;
  if (!line_.port() && platform_.callerOnLine) openCallerPort();
  if (!line_.port()) return;
  line_.send("\r\nThe door has a problem and must close. The sysop has been told.\r\n");
  line_.flush();
}

bool Door::anyoneWatches() { return console().hasTerminal() || monitors().pollDescriptor() >= 0; }

// The local screen cleared to the "ERROR!" banner, with a bell, and the message under it.
void Door::showErrorBanner(std::string_view message, std::uint8_t messageAttribute) {
  LocalScreen& local = screen();
  local.clearWindow();
  ringBell(local);
  ShowBanner("ERROR!", "#", 8, 20, attribute::banner);
  local.setCursor(20, 20);
  local.setAttribute(messageAttribute);
  local.print(message);
}

void Door::appendToFailureLog(const std::string& line, int location) {
  appendToFile(folder() / "HNGWAY.ERR", line + "\r\n", location);
}

// The line ReportFailure appends to HNGWAY.ERR.
std::string Door::failureLogLine(int failureCode, int location) {
  return "Hingeway: ERROR # " + numberText(failureCode) + "  in Line" + numberText(location) + "  ON " + dateText() +
         " AT " + timeText();
}

// A condition the sysop should mend that does not stop the run: one line
// in HNGWAY.ERR ("Hingeway: WARNING text  ON date AT time") and one on
// stderr at the end of the run.
void Door::LogWarning(std::string_view text) {
  sysop_.noteWarning("vinylorn: warning: " + std::string(text));
  logWarningLine(text);
}

void Door::logWarningLine(std::string_view text) {
  LogForSysop("warning: " + std::string(text));
  try {
    appendToFailureLog("Hingeway: WARNING " + std::string(text) + "  ON " + dateText() + " AT " + timeText(), 0);
  } catch (const Failure&) {
    sysop_.noteWarning("vinylorn: (HNGWAY.ERR could not be written)");
  }
}

void Door::ShowBanner(std::string_view text, std::string_view fill, int row, int column, int attribute) {
  const unsigned char fillCharacter = fill.empty() ? fullBlock : static_cast<unsigned char>(fill[0]);
  const auto cellAttribute = static_cast<std::uint8_t>(attribute);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto character = static_cast<unsigned char>(text[i]);
    // The font holds codes 0-127; others draw nothing.
    if (character >= pcFont8x8.size()) continue;
    const PcGlyph& glyph = pcFont8x8[character];
    for (int r = 0; r < 8; ++r) {
      const int screenRow = row + r;
      if (screenRow < 1 || screenRow > LocalScreen::rows) continue;
      for (int bit = 0; bit < 8; ++bit) {
        if (!(glyph[static_cast<std::size_t>(r)] & (0x80 >> bit))) continue;
        const int screenColumn = column + 8 * static_cast<int>(i) + bit;
        if (screenColumn < 1 || screenColumn > LocalScreen::columns) continue;
        screen().putCell(screenRow, screenColumn, fillCharacter, cellAttribute);
      }
    }
  }
}

}  // namespace vinylorn
