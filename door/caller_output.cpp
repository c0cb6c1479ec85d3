// Caller output: every text the caller sees goes to the connection and, while
// the local display is on, to the local mirror, and the tracked cursor follows.
#include <algorithm>

#include "core/text.h"
#include "door/colour_codes.h"
#include "door/door.h"
#include "door/screen_layout.h"

namespace vinylorn {

namespace {

std::string positionSequence(std::string_view escapeChar, int row, int column) {
  return std::string(escapeChar) + "[" + std::to_string(row) + ";" + std::to_string(column) + "f";
}

// The text in the letter case asked for; buffer holds a converted copy.
std::string_view inLetterCase(std::string_view text, LetterCase letterCase, std::string& buffer) {
  if (letterCase == LetterCase::AsGiven) return text;
  buffer = letterCase == LetterCase::Upper ? upperCase(text) : lowerCase(text);
  return buffer;
}

ColourCopies copiesOf(std::string_view text, const PrintOptions& options, bool colourMode,
                      std::string_view escapeChar) {
  ColourCopies copies = baseCopies(text, options.foreground, options.background, options.blink, colourMode, escapeChar);
  if (!options.colourCodes) return copies;
  return transformColourCodes(std::move(copies), options.foreground, options.background, options.blink, colourMode,
                              escapeChar);
}

// The tracked cursor where the text goes: the row and column given (0 keeps
// the tracked one), or centred on the 80 columns when the text fits them.
void placeForPrint(CallerOutput& output, const PrintOptions& options, std::size_t visibleLength) {
  output.placeCursor(options.row != 0 ? options.row : output.cursorRow(),
                     options.column != 0 ? options.column : output.cursorColumn());
  if (options.centre && visibleLength <= layout::columns) {
    const int spare = layout::columns - static_cast<int>(visibleLength);
    output.placeCursor(output.cursorRow(), spare >= 2 ? spare / 2 : 1);
  }
}

// An ANSI caller's text comes positioned and closed by a reset; any other
// caller gets the visible text alone.
std::string printedText(const ColourCopies& copies, const CallerRecord& caller, const CallerOutput& output) {
  if (!caller.ansiMode) return copies.plain;
  const std::string& escapeChar = output.escapeChar();
  return positionSequence(escapeChar, output.cursorRow(), output.cursorColumn()) +
         (caller.colourMode ? copies.coloured : copies.plain) + escapeChar + "[0m";
}

}  // namespace

void Door::PrintText(std::string_view text, const PrintOptions& options) {
  std::string casedText;
  const ColourCopies copies =
      copiesOf(inLetterCase(text, options.letterCase, casedText), options, caller.colourMode, output_.escapeChar());
  const int rowBefore = output_.cursorRow();
  const bool midLine = output_.cursorColumn() != 1;
  placeForPrint(output_, options, copies.plain.size());
  const int cursorRow = output_.cursorRow();
  const int cursorColumn = output_.cursorColumn();
  // Where an ANSI caller's cursor moves to another row, a caller without
  // ANSI goes on at the start of a new line.
  if (!caller.ansiMode && cursorRow != rowBefore && midLine) line_.send(output_.lineEnd());

  std::string output = printedText(copies, caller, output_);
  if (caller.ansiMode) output_.setCallerAtBottom(false);
  output_.setCallerWrapped(caller.ansiMode && output_.terminal().cterm && !copies.plain.empty() &&
                           (static_cast<std::size_t>(cursorColumn) - 1 + copies.plain.size()) % layout::columns == 0);
  if (caller.localDisplay) {
    screen().setCursor(cursorRow, cursorColumn);
    writeLocal(output);
  }
  if (options.beep) output += layout::bell;
  line_.send(output);

  output_.placeCursor(cursorRow, static_cast<int>(std::min<std::size_t>(
                                     layout::columns, static_cast<std::size_t>(cursorColumn) + copies.plain.size())));
  if (options.newLine) NewLines(1);
  screen().setAttribute(attribute::brightWhite);
}

void Door::ClearScreen(int background) {
  output_.placeCursor(1, 1);
  if (background >= 32)
    background = 0;
  else if (background >= 8)
    background %= 8;
  const std::string& escapeChar = output_.escapeChar();
  const std::string clear = AnsiColour(15, background, caller.colourMode, escapeChar).sequence() + escapeChar + "[2J";

  // A form feed alone leaves a terminal that ignores it mid-line.
  line_.send(caller.ansiMode ? clear : "\f" + output_.lineEnd());
  output_.setCallerAtBottom(false);
  output_.setCallerWrapped(false);
  if (caller.localDisplay) {
    screen().setCursor(1, 1);
    if (caller.ansiMode) {
      writeLocal(clear + output_.lineEnd());
    } else {
      screen().setWindow(1, layout::callerRows);
      screen().clearWindow();
      refreshConsole(false);
    }
    sysop_.DrawStatusLine();
  }
}

// The line ends after the one that leaves row 23 that bring the caller's
// screen to scroll once, as a screen of 24 rows does: 1 there, and always
// once the caller's cursor stands on its bottom row. A caller without ANSI
// has no rows to keep: every line end is a new line, and one is enough.
int Door::linesBelowCallerRows() const {
  if (!caller.ansiMode) return 0;
  if (output_.callerAtBottom()) return 1;
  return std::max(1, line_.screenSize(output_.terminal()).second - layout::callerRows);
}

void Door::NewLines(int count) {
  if (count < 1) return;
  // Text that filled its row to column 80 has already moved the local cursor
  // on to the next row; the caller's cursor (and the tracked one) has not.
  bool localLineEnded = output_.cursorColumn() == layout::columns && screen().cursorColumn() == 1;
  const std::string& lineEnd = output_.lineEnd();
  std::string toCaller;
  // A terminal that wrapped at column 80 has made the first line end itself.
  bool callerLineEnded = output_.callerWrapped();
  output_.setCallerWrapped(false);
  for (int line = 0; line < count; ++line) {
    if (!callerLineEnded) toCaller += lineEnd;
    callerLineEnded = false;
    if (caller.localDisplay && !localLineEnded) screen().newLine();
    localLineEnded = false;
    // Past the bottom row the caller's screen scrolls by one more line end;
    // a taller screen of an ANSI caller gets the line ends to its bottom row
    // first, so that its rows scroll as those of 24 rows do and the next
    // print lands on a fresh row.
    if (output_.cursorRow() == layout::callerRows && input_.text() != "\r") {
      for (int below = linesBelowCallerRows(); below > 0; --below) toCaller += lineEnd;
      output_.setCallerAtBottom(caller.ansiMode);
    }
    output_.placeCursor(output_.cursorRow() + 1, output_.cursorColumn());
  }
  line_.send(toCaller);
  if (caller.localDisplay) refreshConsole(false);
  output_.placeCursor(output_.cursorRow(), 1);
}

void Door::ClearToLineEnd(int row, int column, int background) {
  if (row < 1 || row > layout::callerRows || column < 1 || column > layout::columns) return;
  const std::string& escapeChar = output_.escapeChar();
  const std::string clear = AnsiColour(15, background, caller.colourMode, escapeChar).sequence() + escapeChar + "[0K";
  if (caller.localDisplay) {
    // No line end after it: on row 23 that would scroll the local window,
    // which the caller's screen never does.
    screen().setCursor(row, column);
    writeLocal(clear);
  }
  if (!caller.localMode) {
    PrintText("", {.row = row, .column = column});
    line_.send(clear);
  }
  PrintText("");
  if (caller.localDisplay) {
    screen().setCursor(output_.cursorRow(), output_.cursorColumn());
    refreshConsole(false);
  }
}

void Door::SaveScreen(LocalScreen::Cells& cells) const { cells = screen().cells(); }

}  // namespace vinylorn
