// Number conversions shared by every layer: reading numbers from replies and
// drop-file lines, banker's rounding into fixed-width fields, and number text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vinylorn {

// The number a text starts with. Blanks, tabs and line feeds are skipped
// wherever they stand ("1 2" reads as 12); decimal with optional sign,
// fraction and E exponent; "&H" starts hexadecimal, "&O" or "&" followed by a
// digit starts octal. A text that does not start with a number reads as 0.
double readNumber(std::string_view text);

// Nearest whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEvenWhole(double value);

// roundHalfEvenWhole into a signed 16-bit field; nullopt when it does not fit
// (or is not a number).
std::optional<std::int16_t> roundHalfEvenChecked(double value);
std::optional<std::int32_t> roundHalfEvenChecked32(double value);

// As above, but a value that does not fit its field is the overflow failure
// (code 6) at the given location.
std::int16_t roundHalfEven(double value, int location = 0);
std::int32_t roundHalfEven32(double value, int location = 0);

// A whole number as text: a leading blank for 0 and above, a minus sign
// otherwise (7 -> " 7", -7 -> "-7").
std::string numberText(long long value);

// numberText without its leading blank.
std::string trimmedNumberText(long long value);

// The last two digits of a number of 0 and above, a leading zero included
// (7 -> "07", 1995 -> "95"): clock and date fields.
std::string twoDigitText(int value);

}  // namespace vinylorn
