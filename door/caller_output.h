// The caller output's state: where the caller's cursor stands, the escape
// character and line end sent to the caller, and the local mirror of the
// caller's screen (the sysop's status rows below it).
#pragma once

#include <algorithm>
#include <string>

#include "door/screen_layout.h"
#include "platform/local_screen.h"

namespace vinylorn {

enum class LetterCase { AsGiven, Upper, Lower };

// How PrintText shows its text. The zero values print it as it is, black on
// black, at the tracked cursor.
struct PrintOptions {
  int foreground = 0;
  int background = 0;
  bool blink = false;
  bool beep = false;  // a bell after the text, for the caller only
  int row = 0;        // 0: the tracked cursor's row
  int column = 0;     // 0: the tracked cursor's column
  bool newLine = false;
  bool centre = false;  // on the 80 columns, when the text fits them
  LetterCase letterCase = LetterCase::AsGiven;
  bool colourCodes = false;  // colour-code text: the markers become colours
};

// What the terminal probe learnt of the caller's terminal; zero rows and
// columns when it reported no size.
struct CallerTerminal {
  int rows = 0;
  int columns = 0;
  bool cterm = false;  // SyncTERM and its kin
};

class CallerOutput {
 public:
  // The tracked cursor: always on the caller's rows 1-23 and columns 1-80.
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  // Moves the tracked cursor, kept on the caller's screen; nothing is sent.
  void placeCursor(int row, int column) {
    cursorRow_ = std::clamp(row, 1, layout::callerRows);
    cursorColumn_ = std::clamp(column, 1, layout::columns);
  }

  const std::string& escapeChar() const { return escapeChar_; }
  const std::string& lineEnd() const { return lineEnd_; }

  LocalScreen& mirror() { return mirror_; }
  const LocalScreen& mirror() const { return mirror_; }

  const CallerTerminal& terminal() const { return terminal_; }
  void setTerminal(CallerTerminal terminal) { terminal_ = terminal; }

  // The caller's cursor went past row 23 to the bottom of a screen taller
  // than the door's rows, and no print has placed it since.
  bool callerAtBottom() const { return callerAtBottom_; }
  void setCallerAtBottom(bool atBottom) { callerAtBottom_ = atBottom; }

  // The last print filled column 80 on a terminal that wraps there at once
  // (CTerm, as the PC's screen does): its cursor is on the next row already.
  bool callerWrapped() const { return callerWrapped_; }
  void setCallerWrapped(bool wrapped) { callerWrapped_ = wrapped; }

 private:
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::string escapeChar_ = "\x1b";
  std::string lineEnd_ = "\r\n";
  LocalScreen mirror_;
  CallerTerminal terminal_;
  bool callerAtBottom_ = false;
  bool callerWrapped_ = false;
};

}  // namespace vinylorn
