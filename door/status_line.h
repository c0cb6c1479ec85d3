// The sysop's rows 24 and 25 as they are to look, kept between draws with
// the figures they were made from. The rows are drawn after every screen
// clear and every screen file, and nearly always show what they showed:
// then nothing is composed, and only the cells a clear or a scroll of the
// widened window took are written again.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "door/screen_layout.h"
#include "dropfiles/caller_record.h"
#include "platform/clock.h"
#include "platform/local_screen.h"

namespace vinylorn {

// Everything the rows show of the call, as the caller record and the clock
// have it.
struct StatusFigures {
  std::int16_t node = 0;
  std::string speed;
  bool errorCorrected = false;  // shown for a remote call only
  std::string callerName;
  std::string doorTitle;
  std::string doorVersion;
  std::int16_t minutesUsed = 0;
  bool pcboard = false;  // PCBoard's sysop flag is shown; other boards have none
  std::string sysopNextFlag;
  std::string logonTime;
  bool ansi = false;
  std::string lastCallDate;
  std::int32_t securityLevel = 0;
  std::int16_t timesOn = 0;
  std::int32_t uploads = 0;
  std::int32_t downloads = 0;
  std::int16_t minutesLeft = 0;
  int hour = 0;
  int minute = 0;
};

class StatusRows {
 public:
  using Cells = std::array<LocalScreen::Cell, 2 * layout::columns>;

  // The call's figures; the rows are composed again only when one of them
  // differs from those they show.
  void showFigures(const CallerRecord& caller, const ClockReading& now);
  // The sysop's keys and the board's toggles in place of the figures.
  void showKeyReminder(const CallerRecord& caller);
  // Writes the cells where the screen shows anything else, and nothing
  // when it shows the rows already.
  void draw(LocalScreen& screen) const;

 private:
  StatusFigures figures_;
  bool showingFigures_ = false;  // else cells_ hold the key reminder, or nothing yet
  Cells cells_{};
};

}  // namespace vinylorn
