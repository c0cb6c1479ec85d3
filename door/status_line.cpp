// The sysop's rows 24 and 25: how the call stands, or the key reminder.
// Drawn cell by cell on the local screen, never through the console stream,
// so nothing here can wrap or scroll the caller's rows.
#include <algorithm>
#include <array>
#include <string>

#include "core/numbers.h"
#include "door/screen_layout.h"
#include "door/sysop_side.h"

namespace vinylorn {

namespace {

constexpr int upperRow = layout::firstStatusRow;
constexpr int lowerRow = layout::lastStatusRow;

// A number in a field of places, right-aligned; one that does not fit is
// written whole behind a "%".
std::string fitted(long long value, std::size_t places) {
  std::string digits = std::to_string(value);
  if (digits.size() > places) return "%" + digits;
  return std::string(places - digits.size(), ' ') + digits;
}

// Minutes right-aligned to end in column 73: four places above 999, else three.
struct MinutesField {
  int column;
  std::string text;
};
MinutesField minutesField(long long minutes) {
  if (minutes > 999) return {70, fitted(minutes, 4)};
  return {71, fitted(minutes, 3)};
}

std::string withThousands(long long value) {
  std::string low = std::to_string(value % 1000);
  return std::to_string(value / 1000) + "," + std::string(3 - low.size(), '0') + low;
}

std::string timesOnText(long long timesOn) {
  if (timesOn > 999) return withThousands(timesOn);
  if (timesOn > 9) return std::to_string(timesOn);
  return numberText(timesOn) + " ";
}

std::string nodeText(int node) { return std::to_string(node) + (node < 10 ? " " : ""); }

bool pcboardFormat(DropFileType type) { return type == DropFileType::PcboardSys || type == DropFileType::UsersSys; }

std::string keyReminder(bool pcboard) {
  if (pcboard) {
    return "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1A = Level+   \x1B = Level-";
  }
  return " \x18 = Add Time     \x19 = Subtract Time     \x1A = Add Level     \x1B = Subtract Level ";
}

const char* yesNo(bool flag) { return flag ? "Y" : "N"; }

// The two status rows as they are to look: composed first, so that drawing
// them writes only the cells that differ from what the screen shows. Most
// redraws (every screen clear) change a minute or nothing at all.
class StatusRows {
 public:
  StatusRows() { cells_.fill(cellOf(' ', attribute::statusBar)); }

  // Text from a column of row 24 or 25, cut at column 80.
  void field(int row, int column, std::string_view text, std::uint8_t attribute = attribute::statusBar) {
    for (unsigned char character : text) {
      if (column > layout::columns) return;
      at(row, column++) = cellOf(character, attribute);
    }
  }

  // The window is widened and the cursor hidden only when a cell changes;
  // either way the caller's window, colour and cursor are back at the end.
  void draw(LocalScreen& local, const CallerOutput& output) const {
    bool opened = false;
    for (int row = upperRow; row <= lowerRow; ++row) {
      for (int column = 1; column <= layout::columns; ++column) {
        const LocalScreen::Cell cell = cells_[index(row, column)];
        if (local.cell(row, column) == cell) continue;
        if (!opened) {
          local.setCursorVisible(false);
          local.setWindow(1, layout::lastStatusRow);
          opened = true;
        }
        local.putCell(row, column, static_cast<unsigned char>(cell & 0xFF), static_cast<std::uint8_t>(cell >> 8));
      }
    }
    local.setWindow(1, layout::callerRows);
    local.setAttribute(attribute::brightWhite);
    local.setCursor(output.cursorRow(), output.cursorColumn());
    local.setCursorVisible(true);
  }

 private:
  static LocalScreen::Cell cellOf(unsigned char character, std::uint8_t attribute) {
    return static_cast<LocalScreen::Cell>(character | (attribute << 8));
  }
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - upperRow) * layout::columns + column - 1);
  }
  LocalScreen::Cell& at(int row, int column) { return cells_[index(row, column)]; }

  std::array<LocalScreen::Cell, 2 * layout::columns> cells_{};
};

}  // namespace

void SysopSide::DrawStatusLine() {
  CallerRecord& caller = parts_.caller;
  updateTimeAccounting(caller, parts_.watch.MinuteOfDay());
  publishNodeStatus();
  if (!caller.localDisplay) return;

  statusHelpShown_ = false;
  StatusRows rows;
  std::string node = nodeText(caller.nodeNumber);
  rows.field(upperRow, 1, node, attribute::statusNode);
  std::string who =
      "(" + caller.connectSpeed + (!caller.localMode && caller.errorCorrected ? "E" : "") + ") " + caller.callerName;
  int column = 1 + static_cast<int>(node.size());
  rows.field(upperRow, column, who);
  column += static_cast<int>(who.size());

  std::string title = caller.doorTitle + caller.doorVersion;
  int titleColumn = roundHalfEven((79.0 - static_cast<double>(title.size())) / 2.0);
  if (column > titleColumn) titleColumn = column + 2;
  rows.field(upperRow, std::max(titleColumn, 1), title);

  MinutesField used = minutesField(caller.minutesUsed);
  rows.field(upperRow, used.column, used.text);
  if (pcboardFormat(caller.dropFileType)) rows.field(upperRow, 74, caller.sysopNextFlag, attribute::statusNextFlag);
  rows.field(upperRow, 75, caller.logonTime);

  rows.field(lowerRow, 1, caller.ansiMode ? "G" : "A");
  rows.field(lowerRow, 3, "(" + caller.lastCallDate + ")  ");
  rows.field(lowerRow, 15, "Sec(0)=" + std::to_string(caller.securityLevel));
  rows.field(lowerRow, 27,
             "Times On=" + timesOnText(caller.timesOn) + "  Up:Dn=" + std::to_string(caller.uploads) + ":" +
                 std::to_string(caller.downloads));
  rows.field(lowerRow, 60, "HOME=Help");
  MinutesField left = minutesField(caller.minutesLeft);
  rows.field(lowerRow, left.column, left.text);
  rows.field(lowerRow, 75, clockTimeText(parts_.clock.now()));

  rows.draw(screen(), parts_.output);
  refreshConsole(false);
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

  StatusRows rows;
  std::string node = nodeText(caller.nodeNumber);
  rows.field(upperRow, 1, node, attribute::statusNode);
  rows.field(upperRow, 1 + static_cast<int>(node.size()), keyReminder(pcboardFormat(caller.dropFileType)));
  rows.field(lowerRow, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
  rows.field(lowerRow, 12, yesNo(caller.printerOn));
  rows.field(lowerRow, 24, yesNo(caller.pageBell));
  rows.field(lowerRow, 47, yesNo(caller.callerAlarm));
  rows.draw(screen(), parts_.output);
  refreshConsole(false);
}

}  // namespace vinylorn
