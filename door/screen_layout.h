// The screen the door draws: the caller's 23 rows of 80 columns, the
// sysop's two status rows below them on the local screen, the PC text
// attributes the framework writes there, and the bell.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/local_screen.h"

namespace vinylorn {

namespace layout {
inline constexpr int callerRows = 23;  // the caller's screen is rows 1 to 23
inline constexpr int firstStatusRow = 24;
inline constexpr int lastStatusRow = LocalScreen::rows;  // the sysop's rows 24 and 25
inline constexpr int columns = LocalScreen::columns;
inline constexpr char bell = '\a';
}  // namespace layout

// Background * 16 + foreground, + 0x80 to blink.
namespace attribute {
inline constexpr std::uint8_t plain = 0x07;        // light grey on black
inline constexpr std::uint8_t lightCyan = 0x0B;    // on black
inline constexpr std::uint8_t lightRed = 0x0C;     // on black
inline constexpr std::uint8_t brightWhite = 0x0F;  // on black
inline constexpr std::uint8_t blinkingLightRed = 0x80 | lightRed;
inline constexpr std::uint8_t banner = 0xCF;          // blinking bright white on red
inline constexpr std::uint8_t statusBar = 0x70;       // black on light grey
inline constexpr std::uint8_t statusNode = 0x4E;      // yellow on red
inline constexpr std::uint8_t statusNextFlag = 0xF0;  // blinking black on light grey
}  // namespace attribute

// The bell through the local screen's console stream.
inline void ringBell(LocalScreen& screen) { screen.write(std::string_view(&layout::bell, 1)); }

}  // namespace vinylorn
