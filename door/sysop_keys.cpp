// The sysop's keys: time and level, the board toggles, the local mirror,
// ending the call, the chat and the shell. Only keys from the sysop's own
// keyboard reach this dispatch; the caller's line never does.
#include <string>

#include "door/door.h"
#include "door/node_monitor.h"
#include "door/screen_layout.h"

namespace vinylorn {

namespace {

constexpr int extended(int scanCode) { return scanCode * 256; }
constexpr int escapeKey = 27;

// Minutes the sysop gives the caller (taken when negative); the status rows show them.
bool giveMinutes(SysopSide& side, CallerRecord& caller, int minutes) {
  giveSysopMinutes(caller, minutes);
  side.DrawStatusLine();
  return false;
}

bool raiseLevel(SysopSide& side, CallerRecord& caller, int steps) {
  caller.securityLevel += steps;
  side.DrawStatusLine();
  return false;
}

// PCBoard's sysop flag ("DOS after this call", "sysop next"): the letter
// when it is not set, else a blank. Other boards have none.
bool toggleNextFlag(SysopSide& side, CallerRecord& caller, const char* letter) {
  if (caller.dropFileType == DropFileType::PcboardSys || caller.dropFileType == DropFileType::UsersSys)
    caller.sysopNextFlag = caller.sysopNextFlag == letter ? " " : letter;
  if (caller.localDisplay) side.DrawStatusLine();
  return false;
}

struct CellColours {
  int foreground;
  int background;
  bool blink;
  bool operator==(const CellColours&) const = default;
};

CellColours coloursOf(LocalScreen::Cell cell) {
  int attribute = cell >> 8;
  return {attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0};
}

std::string shellOf(const Environment& environment) {
  std::string shell = environment.value("SHELL");
  return shell.empty() ? "/bin/sh" : shell;
}

}  // namespace

int keyCode(std::string_view key) {
  if (key.empty()) return 0;
  int code = static_cast<unsigned char>(key[0]);
  if (key.size() > 1) code += 256 * static_cast<unsigned char>(key[1]);
  return code;
}

bool SysopSide::dispatchKey(std::string_view key) {
  // Each key's handler; true when the key ends the LineInput it came in.
  struct SysopKey {
    int code;
    bool (*handle)(SysopSide& side);
  };
  static constexpr SysopKey keys[] = {
      {extended(scan::up), [](SysopSide& s) { return giveMinutes(s, s.parts_.caller, 5); }},
      {extended(scan::down), [](SysopSide& s) { return giveMinutes(s, s.parts_.caller, -5); }},
      {extended(scan::right), [](SysopSide& s) { return raiseLevel(s, s.parts_.caller, 1); }},
      {extended(scan::left), [](SysopSide& s) { return raiseLevel(s, s.parts_.caller, -1); }},
      {extended(scan::home),
       [](SysopSide& s) {
         s.ToggleStatusHelp();
         return false;
       }},
      {extended(scan::f3), [](SysopSide& s) { return s.toggleBoardFlag(s.parts_.caller.printerOn); }},
      {extended(scan::f4), [](SysopSide& s) { return s.toggleBoardFlag(s.parts_.caller.pageBell); }},
      {extended(scan::f7), [](SysopSide& s) { return s.toggleBoardFlag(s.parts_.caller.callerAlarm); }},
      {extended(scan::f5),
       [](SysopSide& s) {
         s.parts_.door.SysopShell();
         return false;
       }},
      {extended(scan::f8),
       [](SysopSide& s) {
         s.parts_.door.endCall();
         return false;
       }},
      {extended(scan::f9),
       [](SysopSide& s) {
         s.localDisplayKey();
         return false;
       }},
      {extended(scan::f10),
       [](SysopSide& s) {
         if (!s.inChat_) s.parts_.door.SysopChat();
         return false;
       }},
      {escapeKey, [](SysopSide& s) { return s.parts_.door.endChatLine(); }},
      {extended(scan::altX), [](SysopSide& s) { return toggleNextFlag(s, s.parts_.caller, "X"); }},
      {extended(scan::altN), [](SysopSide& s) { return toggleNextFlag(s, s.parts_.caller, "N"); }},
  };
  const int code = keyCode(key);
  for (const SysopKey& sysopKey : keys)
    if (sysopKey.code == code) return sysopKey.handle(*this);
  return false;
}

bool SysopSide::toggleBoardFlag(bool& flag) {
  flag = !flag;
  showKeyReminder();
  return false;
}

bool Door::endChatLine() {
  if (!sysop_.inChat()) return false;
  input_.text() = output_.escapeChar();
  return true;
}

void SysopSide::localDisplayKey() {
  CallerRecord& caller = parts_.caller;
  LocalScreen& local = screen();
  if (caller.localDisplay) {
    caller.localDisplay = false;
    local.setWindow(1, layout::lastStatusRow);
    local.setAttribute(attribute::plain);
    local.setCursor(1, 1);
    local.setCursorVisible(false);
    local.clearWindow();
    refreshConsole(true);
    return;
  }
  // The status line opens its rows, and leaves the window, the colour and
  // the cursor as the caller's text needs them.
  caller.localDisplay = true;
  DrawStatusLine();
}

void Door::SysopChat() {
  bool displayBefore = caller.localDisplay;
  caller.localDisplay = true;
  const CallerView saved = saveCallerView();

  const CallerActivity chatting(*this, "chat");
  ClearScreen(0);
  PrintText("Sysop CHAT active at " + clockTimeText(clock().now()), {.foreground = 15, .newLine = true});
  std::int16_t startMinute = watch_.MinuteOfDay();
  sysop_.chat(true);
  output_.placeCursor(3, 1);
  while (true) {
    screen().setCursor(output_.cursorRow(), output_.cursorColumn());
    if (input_.text() == output_.escapeChar()) break;
    LineInput({.echoForeground = 10, .endAtMaximum = true, .promptForeground = 11, .echo = true});
  }

  input_.text().clear();
  NewLines(2);
  PrintText("Sysop CHAT ended at " + clockTimeText(clock().now()), {.foreground = 15, .newLine = true});
  int chatMinutes = watch_.MinuteOfDay() - startMinute;
  if (chatMinutes < 0) chatMinutes += 1440;
  giveSysopMinutes(caller, chatMinutes);
  sysop_.DrawStatusLine();

  sysop_.chat(false);
  caller.localDisplay = displayBefore;
  if (!displayBefore) {
    screen().setAttribute(attribute::plain);
    screen().setWindow(1, layout::lastStatusRow);
    screen().clearWindow();
  }
  restoreCallerView(saved);
}

void Door::SysopShell() {
  // The shell runs at the terminal of the sysop who pressed the key.
  const std::optional<int> monitor = sysop_.keyMonitor();
  if (!monitor && !console().hasTerminal()) return;
  const CallerView saved = saveCallerView();

  NewLines(1);
  PrintText("Sysop has exited to DOS ...", {.foreground = 12, .newLine = true});
  NewLines(1);

  LocalScreen& local = screen();
  local.setWindow(1, layout::lastStatusRow);
  local.clearWindow();
  sysop_.refreshConsole(true);
  line_.flush();
  if (monitor) {
    sysop_.runShellOnMonitor(*monitor);
  } else {
    int terminal = console().terminalDescriptor();
    console().suspend();
    // A shell that fails to start or exits badly simply returns to the door.
    processes().run({shellOf(environment())}, {terminal, terminal, terminal}, {});
    console().resume();
  }
  local.clearWindow();
  watch_.noteActivity(watch_.SecondsOfDay());

  ClearScreen(0);
  NewLines(2);
  PrintText("I'm back. Thanks for waiting!", {.foreground = 11, .newLine = true, .centre = true});
  PressEnter();
  restoreCallerView(saved);
}

Door::CallerView Door::saveCallerView() const {
  CallerView view{{}, output_.cursorRow(), output_.cursorColumn(), input_.text()};
  SaveScreen(view.cells);
  return view;
}

void Door::restoreCallerView(const CallerView& view) {
  RepaintScreen(view.cells);
  output_.placeCursor(view.row, view.column);
  PrintText("", {.foreground = 15, .row = view.row, .column = view.column});
  input_.text() = view.entry;
}

void Door::RepaintScreen(const LocalScreen::Cells& cells) {
  ClearScreen(0);
  // The caller gets the rows as colour runs; the local mirror takes the cells
  // themselves, since writing the last cell of row 23 through the console
  // stream would scroll the local window.
  const bool mirrored = caller.localDisplay;
  caller.localDisplay = false;
  repaintCallersRows(cells);
  caller.localDisplay = mirrored;
  if (mirrored) repaintMirror(cells);
}

void Door::repaintCallersView() {
  const CallerView view = saveCallerView();
  restoreCallerView(view);
}

void Door::repaintCallersRows(const LocalScreen::Cells& cells) {
  std::string run;
  CellColours previous = coloursOf(cells[0]);
  for (int index = 0; index < layout::callerRows * layout::columns; ++index) {
    const CellColours current = coloursOf(cells[index]);
    const char character = static_cast<char>(cells[index] & 0xFF);
    if (current == previous) {
      run += character;
    } else {
      PrintText(run, {.foreground = previous.foreground, .background = previous.background, .blink = previous.blink});
      PrintText(std::string(1, character),
                {.foreground = current.foreground, .background = current.background, .blink = current.blink});
      run.clear();
    }
    previous = current;
    if ((index + 1) % layout::columns == 0) {
      const int row = (index + 1) / layout::columns;
      PrintText(run, {.foreground = current.foreground,
                      .background = current.background,
                      .blink = current.blink,
                      .newLine = row < layout::callerRows});
      run.clear();
    }
  }
}

void Door::repaintMirror(const LocalScreen::Cells& cells) {
  LocalScreen& local = screen();
  for (int row = 1; row <= layout::callerRows; ++row) {
    for (int column = 1; column <= layout::columns; ++column) {
      const LocalScreen::Cell cell = cells[static_cast<std::size_t>((row - 1) * layout::columns + column - 1)];
      local.putCell(row, column, static_cast<unsigned char>(cell & 0xFF), static_cast<std::uint8_t>(cell >> 8));
    }
  }
  local.setCursor(output_.cursorRow(), output_.cursorColumn());
  refreshConsole(false);
}

}  // namespace vinylorn
