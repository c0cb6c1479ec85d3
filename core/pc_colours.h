// The PC's eight colours and ANSI's: the PC numbers them blue-green-red
// (black, blue, green, cyan, red, magenta, brown, grey), ANSI red-green-blue
// (black, red, green, yellow, blue, magenta, cyan, white).
#pragma once

#include <array>

namespace vinylorn {

// Swapping the red and blue bits, so one table turns either order into the
// other.
inline constexpr std::array<int, 8> otherColourOrder{0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI colour digit (of 30-37 and 40-47) of a PC colour; bright PC
// colours 8-15 give the digit of their plain colour.
constexpr int ansiColourOfPc(int pcColour) { return otherColourOrder[pcColour & 7]; }
// The PC colour of an ANSI colour digit 0-7.
constexpr int pcColourOfAnsi(int ansiColour) { return otherColourOrder[ansiColour & 7]; }

}  // namespace vinylorn
