// The sysop's rows 24 and 25: how the call stands, or the key reminder.
// Drawn cell by cell on the local screen, never through the console stream,
// so nothing here can wrap or scroll the caller's rows.
#include "door/status_line.h"

#include <algorithm>
#include <string>

#include "core/numbers.h"
#include "door/sysop_side.h"

namespace vinylorn {

namespace {

// Two views share these rows: DrawStatusLine shows the call's figures and showKeyReminder the
// sysop keys, and a flag in sysop_ remembers which one is up. Both widen the window, blank the
// rows, write fields at fixed columns through statusField, then restore the caller's window and
// cursor before the console is refreshed. Later fields overwrite earlier ones where they meet, so
// the drawing order matters.
constexpr int upperRow = layout::firstStatusRow;
constexpr int lowerRow = layout::lastStatusRow;

// A number in a field of places, right-aligned; one that does not fit is
// written whole behind a "%".
std::string fitted(long long value, std::size_t places) {
  // With three places 42 becomes " 42"; with four, 12345 becomes "%12345", which is wider than its
  // field. The size test also keeps the subtraction below from going under zero.
  std::string digits = std::to_string(value);
  if (digits.size() > places) return "%" + digits;
  return std::string(places - digits.size(), ' ') + digits;
}

// Minutes right-aligned to end in column 73: four places above 999, else three.
struct MinutesField {
  int column;
  std::string text;
};
// 999 starts at column 71 and 1500 at column 70, so both end at 73. A wider number runs on to the
// right, where the time drawn after it at column 75 covers the overlap.
MinutesField minutesField(long long minutes) {
  if (minutes > 999) return {70, fitted(minutes, 4)};
  return {71, fitted(minutes, 3)};
}

// Meant for values above 999, as timesOnText passes them: 12005 splits into 12 and "5", padded to
// "12,005". There is one comma only, so 1234567 gives "1234,567".
std::string withThousands(long long value) {
  std::string low = std::to_string(value % 1000);
  return std::to_string(value / 1000) + "," + std::string(3 - low.size(), '0') + low;
}

std::string timesOnText(long long timesOn) {
  if (timesOn > 999) return withThousands(timesOn);
  if (timesOn > 9) return std::to_string(timesOn);
  return numberText(timesOn) + " ";
}

// Two cells wide up to node 99: 5 gives "5 ". A node of three digits is wider, so callers place
// the next field by the text's size.
std::string nodeText(int node) { return std::to_string(node) + (node < 10 ? " " : ""); }

bool pcboardFormat(DropFileType type) { return type == DropFileType::PcboardSys || type == DropFileType::UsersSys; }

// Codes 18 to 1B hex are the up, down, right and left arrows of the PC character set. They show as
// arrows because they are put into cells; a terminal stream would take 1B as the escape character.
std::string keyReminder(bool pcboard) {
  if (pcboard) {
    return "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1A = Level+   \x1B = Level-";
  }
  return " \x18 = Add Time     \x19 = Subtract Time     \x1A = Add Level     \x1B = Subtract Level ";
}

const char* yesNo(bool flag) { return flag ? "Y" : "N"; }

// Texts written into the rows' cells from their columns.
class RowsText {
 public:
  RowsText() { cells_.fill(cellOf(' ', attribute::statusBar)); }

  // Text from a column of row 24 or 25, cut at column 80.
  void field(int row, int column, std::string_view text, std::uint8_t attribute = attribute::statusBar) {
    for (unsigned char character : text) {
      if (column > layout::columns) return;
      cells_[index(row, column++)] = cellOf(character, attribute);
    }
  }

  const StatusRows::Cells& cells() const { return cells_; }

 private:
  static LocalScreen::Cell cellOf(unsigned char character, std::uint8_t attribute) {
    return static_cast<LocalScreen::Cell>(character | (attribute << 8));
  }
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - upperRow) * layout::columns + column - 1);
  }

  StatusRows::Cells cells_{};
};

// Keeps now in kept; true when they differed.
template <typename Kept, typename Now>
bool keep(Kept& kept, const Now& now) {
  if (kept == now) return false;
  kept = now;
  return true;
}

// The figures of the call as it stands now; true when one of them changed.
// Each is compared where it lies, so figures that did not change cost no copy.
bool takeFigures(StatusFigures& figures, const CallerRecord& caller, const ClockReading& now) {
  const bool changed[] = {
      keep(figures.node, caller.nodeNumber),
      keep(figures.speed, caller.connectSpeed),
      keep(figures.errorCorrected, !caller.localMode && caller.errorCorrected),
      keep(figures.callerName, caller.callerName),
      keep(figures.doorTitle, caller.doorTitle),
      keep(figures.doorVersion, caller.doorVersion),
      keep(figures.minutesUsed, caller.minutesUsed),
      keep(figures.pcboard, pcboardFormat(caller.dropFileType)),
      keep(figures.sysopNextFlag, caller.sysopNextFlag),
      keep(figures.logonTime, caller.logonTime),
      keep(figures.ansi, caller.ansiMode),
      keep(figures.lastCallDate, caller.lastCallDate),
      keep(figures.securityLevel, caller.securityLevel),
      keep(figures.timesOn, caller.timesOn),
      keep(figures.uploads, caller.uploads),
      keep(figures.downloads, caller.downloads),
      keep(figures.minutesLeft, caller.minutesLeft),
      keep(figures.hour, now.hour),
      keep(figures.minute, now.minute),
  };
  return std::ranges::any_of(changed, [](bool one) { return one; });
}

void composeUpperRow(RowsText& rows, const StatusFigures& figures) {
  std::string node = nodeText(figures.node);
  rows.field(upperRow, 1, node, attribute::statusNode);
  std::string who = "(" + figures.speed + (figures.errorCorrected ? "E" : "") + ") " + figures.callerName;
  int column = 1 + static_cast<int>(node.size());
  rows.field(upperRow, column, who);
  column += static_cast<int>(who.size());

  std::string title = figures.doorTitle + figures.doorVersion;
  int titleColumn = roundHalfEven((79.0 - static_cast<double>(title.size())) / 2.0);
  if (column > titleColumn) titleColumn = column + 2;
  rows.field(upperRow, std::max(titleColumn, 1), title);

  MinutesField used = minutesField(figures.minutesUsed);
  rows.field(upperRow, used.column, used.text);
  if (figures.pcboard) rows.field(upperRow, 74, figures.sysopNextFlag, attribute::statusNextFlag);
  rows.field(upperRow, 75, figures.logonTime);
}

void composeLowerRow(RowsText& rows, const StatusFigures& figures) {
  rows.field(lowerRow, 1, figures.ansi ? "G" : "A");
  rows.field(lowerRow, 3, "(" + figures.lastCallDate + ")  ");
  rows.field(lowerRow, 15, "Sec(0)=" + std::to_string(figures.securityLevel));
  rows.field(lowerRow, 27,
             "Times On=" + timesOnText(figures.timesOn) + "  Up:Dn=" + std::to_string(figures.uploads) + ":" +
                 std::to_string(figures.downloads));
  rows.field(lowerRow, 60, "HOME=Help");
  MinutesField left = minutesField(figures.minutesLeft);
  rows.field(lowerRow, left.column, left.text);
  rows.field(lowerRow, 75, clockTimeText({.hour = figures.hour, .minute = figures.minute}));
}

}  // namespace

void StatusRows::showFigures(const CallerRecord& caller, const ClockReading& now) {
  if (!takeFigures(figures_, caller, now) && showingFigures_) return;
  RowsText rows;
  composeUpperRow(rows, figures_);
  composeLowerRow(rows, figures_);
  cells_ = rows.cells();
  showingFigures_ = true;
}

void StatusRows::showKeyReminder(const CallerRecord& caller) {
  RowsText rows;
  std::string node = nodeText(caller.nodeNumber);
  rows.field(upperRow, 1, node, attribute::statusNode);
  rows.field(upperRow, 1 + static_cast<int>(node.size()), keyReminder(pcboardFormat(caller.dropFileType)));
  rows.field(lowerRow, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
  rows.field(lowerRow, 12, yesNo(caller.printerOn));
  rows.field(lowerRow, 24, yesNo(caller.pageBell));
  rows.field(lowerRow, 47, yesNo(caller.callerAlarm));
  cells_ = rows.cells();
  showingFigures_ = false;
}

// The rows as the screen shows them are taken in one copy: after a screen
// clear they are nearly always the same, and one comparison tells so.
void StatusRows::draw(LocalScreen& screen) const {
  const LocalScreen::Cells& whole = screen.cells();
  Cells shown{};
  std::copy_n(whole.begin() + (upperRow - 1) * layout::columns, shown.size(), shown.begin());
  if (shown == cells_) return;
  std::size_t at = 0;
  for (int row = upperRow; row <= lowerRow; ++row) {
    for (int column = 1; column <= layout::columns; ++column, ++at) {
      if (shown[at] == cells_[at]) continue;
      screen.putCell(row, column, static_cast<unsigned char>(cells_[at] & 0xFF),
                     static_cast<std::uint8_t>(cells_[at] >> 8));
    }
  }
}

void SysopSide::DrawStatusLine() {
  CallerRecord& caller = parts_.caller;
  const ClockReading now = parts_.clock.now();
  updateTimeAccounting(caller, now.hour * 60 + now.minute);
  publishNodeStatus();
  if (!caller.localDisplay) return;

  statusHelpShown_ = false;
  statusRows_.showFigures(caller, now);
  drawStatusRows();
}

void SysopSide::ToggleStatusHelp() {
  if (statusHelpShown_) {
    statusHelpShown_ = false;
    if (parts_.caller.localDisplay) DrawStatusLine();
    return;
  }
  showKeyReminder();
}

void SysopSide::showKeyReminder() {
  const CallerRecord& caller = parts_.caller;
  statusHelpShown_ = true;
  if (!caller.localDisplay) return;

  statusRows_.showKeyReminder(caller);
  drawStatusRows();
}

// The rows, then the caller's window, colour and cursor as the caller's text needs them.
void SysopSide::drawStatusRows() {
  LocalScreen& local = screen();
  statusRows_.draw(local);
  local.setWindow(1, layout::callerRows);
  local.setAttribute(attribute::brightWhite);
  local.setCursor(parts_.output.cursorRow(), parts_.output.cursorColumn());
  local.setCursorVisible(true);
  refreshConsole(false);
}

}  // namespace vinylorn
