// The sysop's rows 24 and 25: how the call stands, or the key reminder.
// Drawn cell by cell on the local screen, never through the console stream,
// so nothing here can wrap or scroll the caller's rows.
#include <algorithm>
#include <string>

#include "core/numbers.h"
#include "door/door.h"
#include "door/screen_layout.h"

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

bool pcboardFormat(DropFileType type) {
  return type == DropFileType::PcboardSys || type == DropFileType::UsersSys;
}

// Codes 18 to 1B hex are the up, down, right and left arrows of the PC character set. They show as
// arrows because they are put into cells; a terminal stream would take 1B as the escape character.
std::string keyReminder(bool pcboard) {
  if (pcboard) {
    return "ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1A = Level+   \x1B = Level-";
  }
  return " \x18 = Add Time     \x19 = Subtract Time     \x1A = Add Level     \x1B = Subtract Level ";
}

const char* yesNo(bool flag) { return flag ? "Y" : "N"; }

}  // namespace

// Text past column 80 is cut off, never carried to the next row. The unsigned type keeps codes
// above 127 from turning negative.
void Door::statusField(int row, int column, std::string_view text, std::uint8_t attribute) {
  for (unsigned char character : text) {
    if (column > layout::columns) return;
    screen().putCell(row, column++, character, attribute);
  }
}

namespace {

// Widens the window over the status rows and blanks them.
void openStatusRows(LocalScreen& local) {
  // Needs closeStatusRows afterwards, or the cursor stays hidden and the window keeps covering the
  // status rows.
  local.setCursorVisible(false);
  local.setWindow(1, layout::lastStatusRow);
  for (int row = upperRow; row <= lowerRow; ++row) {
    for (int column = 1; column <= layout::columns; ++column) local.putCell(row, column, ' ', attribute::statusBar);
  }
}

// Back to the caller's window, bright white, the cursor where the caller's is.
void closeStatusRows(LocalScreen& local, const CallerOutput& output) {
  local.setWindow(1, layout::callerRows);
  local.setAttribute(attribute::brightWhite);
  local.setCursor(output.cursorRow(), output.cursorColumn());
  local.setCursorVisible(true);
}

}  // namespace

void Door::DrawStatusLine() {
  // Accounting and publishing come before the display test, so the minutes and the monitors'
  // listing stay current while the local display is off.
  updateTimeAccounting(caller, MinuteOfDay());
  publishNodeStatus();
  if (!caller.localDisplay) return;

  LocalScreen& local = screen();
  openStatusRows(local);
  sysop_.showStatusHelp(false);

  std::string node = nodeText(caller.nodeNumber);
  statusField(upperRow, 1, node, attribute::statusNode);
  std::string who = "(" + caller.connectSpeed + (!caller.localMode && caller.errorCorrected ? "E" : "") +
                    ") " + caller.callerName;
  // The first free column after each text: node 5 takes two cells, so the caller's field starts at
  // column 3.
  int column = 1 + static_cast<int>(node.size());
  statusField(upperRow, column, who);
  column += static_cast<int>(who.size());

  std::string title = caller.doorTitle + caller.doorVersion;
  // Centred: a title of 20 characters gives 29.5, rounded to the even 30. If the caller's text
  // already reaches past that column, the title follows it after two blanks.
  int titleColumn = roundHalfEven((79.0 - static_cast<double>(title.size())) / 2.0);
  if (column > titleColumn) titleColumn = column + 2;
  statusField(upperRow, std::max(titleColumn, 1), title);

  MinutesField used = minutesField(caller.minutesUsed);
  statusField(upperRow, used.column, used.text);
  if (pcboardFormat(caller.dropFileType)) statusField(upperRow, 74, caller.sysopNextFlag, attribute::statusNextFlag);
  statusField(upperRow, 75, caller.logonTime);

  statusField(lowerRow, 1, caller.ansiMode ? "G" : "A");
  statusField(lowerRow, 3, "(" + caller.lastCallDate + ")  ");
  statusField(lowerRow, 15, "Sec(0)=" + std::to_string(caller.securityLevel));
  // This text has no fixed width; large counts that reach column 60 are overwritten by the help
  // hint drawn next.
  statusField(lowerRow, 27,
              "Times On=" + timesOnText(caller.timesOn) + "  Up:Dn=" + std::to_string(caller.uploads) + ":" +
                  std::to_string(caller.downloads));
  statusField(lowerRow, 60, "HOME=Help");
  MinutesField left = minutesField(caller.minutesLeft);
  statusField(lowerRow, left.column, left.text);
  statusField(lowerRow, 75, timeText().substr(0, 5));

  closeStatusRows(local, output_);
  refreshConsole(false);
}

void Door::ToggleStatusHelp() {
  if (sysop_.statusHelpShown()) {
    // Cleared here as well, because DrawStatusLine returns before clearing it when the local
    // display is off.
    sysop_.showStatusHelp(false);
    if (caller.localDisplay) DrawStatusLine();
    return;
  }
  showKeyReminder();
}

void Door::showKeyReminder() {
  // Set even with the display off, so the next toggle still switches back.
  sysop_.showStatusHelp(true);
  if (!caller.localDisplay) return;

  LocalScreen& local = screen();
  openStatusRows(local);
  std::string node = nodeText(caller.nodeNumber);
  statusField(upperRow, 1, node, attribute::statusNode);
  statusField(upperRow, 1 + static_cast<int>(node.size()), keyReminder(pcboardFormat(caller.dropFileType)));
  statusField(lowerRow, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat");
  // Columns 12, 24 and 47 are the blanks between the brackets of the text above, so a change to
  // its wording has to move them too.
  statusField(lowerRow, 12, yesNo(caller.printerOn));
  statusField(lowerRow, 24, yesNo(caller.pageBell));
  statusField(lowerRow, 47, yesNo(caller.callerAlarm));
  closeStatusRows(local, output_);
  refreshConsole(false);
}

}  // namespace vinylorn
