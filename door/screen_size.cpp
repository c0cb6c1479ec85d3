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

}  // namespace

void Door::CheckScreenSize() {
  if (caller.localMode || line_.port() == nullptr) return;
  const auto [columns, rows] = line_.screenSize(output_.terminal());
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
