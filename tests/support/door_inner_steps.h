// The door's inner steps, which the door program reaches only through
// LineInput, the sysop's keys, the screens and the exit: unit tests drive
// each one by itself.
#pragma once

#include <string_view>
#include <utility>

#include "door/door.h"

namespace vinylorn {

struct DoorInnerSteps {
  static void useStartUp(Door& door, StartUpResults results) { door.useStartUp(std::move(results)); }
  static void ClearToLineEnd(Door& door, int row, int column, int background) {
    door.ClearToLineEnd(row, column, background);
  }
  static void SaveScreen(const Door& door, LocalScreen::Cells& cells) { door.SaveScreen(cells); }
  static void RepaintScreen(Door& door, const LocalScreen::Cells& cells) { door.RepaintScreen(cells); }
  static void WatchCall(Door& door) { door.WatchCall(); }
  [[noreturn]] static void OnCarrierLost(Door& door) { door.OnCarrierLost(); }
  static void SysopShell(Door& door) { door.SysopShell(); }
  static void pauseSeconds(Door& door, int seconds, bool localKeyEnds) { door.pauseSeconds(seconds, localKeyEnds); }
  static void ShowBanner(Door& door, std::string_view text, std::string_view fill, int row, int column, int attribute) {
    door.ShowBanner(text, fill, row, column, attribute);
  }
  static void LogForSysop(Door& door, std::string_view text) { door.LogForSysop(text); }
};

}  // namespace vinylorn
