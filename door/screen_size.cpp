// A caller whose screen is smaller than the door's pages is told what size
// the door is drawn for, and goes on: a cut-off menu is still better than
// no door. Lines stay short so a 40-column screen shows them whole.
#include <string>

#include "door/door.h"
#include "door/screen_layout.h"

namespace vinylorn {

namespace {

constexpr int neededColumns = layout::columns;
constexpr int neededRows = 24;
constexpr std::pair<int, int> plainSize{80, 24};
constexpr std::pair<int, int> ctermSize{80, 25};
// No terminal has a thousand rows or columns: a client that says so is wrong.
constexpr int believableLimit = 999;

bool believable(std::pair<int, int> size) {
  return size.first >= 1 && size.second >= 1 && size.first <= believableLimit && size.second <= believableLimit;
}

}  // namespace

std::pair<int, int> Door::callerScreenSize() const {
  if (port_) {
    const std::optional<std::pair<int, int>> reported = port_->windowSize();
    if (reported && believable(*reported)) return *reported;
  }
  const CallerTerminal& terminal = output_.terminal();
  const std::pair<int, int> answered{terminal.columns, terminal.rows};
  if (believable(answered)) return answered;
  return terminal.cterm ? ctermSize : plainSize;
}

void Door::CheckScreenSize() {
  if (caller.localMode || port() == nullptr) return;
  const auto [columns, rows] = callerScreenSize();
  if (columns >= neededColumns && rows >= neededRows) return;

  ClearScreen(0);
  const std::string lines[] = {
      "Your screen is " + std::to_string(columns) + " columns by " + std::to_string(rows) + " rows.",
      "This door is drawn for " + std::to_string(neededColumns) + " columns",
      "by " + std::to_string(neededRows) + " rows: enlarge your window",
      "or some lines will be cut off.",
  };
  int row = 1;
  for (const std::string& line : lines) PrintText(line, {.foreground = 14, .row = row++, .column = 1, .newLine = true});
  PressEnter();
}

}  // namespace vinylorn
