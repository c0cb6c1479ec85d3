#include "core/numbers.h"

#include <cmath>
#include <limits>

#include "core/failure.h"

namespace vinylorn {
namespace {

bool skippable(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Reads characters past blanks, tabs and line feeds, which the number reader
// ignores wherever they stand.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}
  char peek() {
    while (pos_ < text_.size() && skippable(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void next() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

double readRadix(Scanner& in, int radix) {
  double value = 0;
  for (;;) {
    char c = in.peek();
    int digit;
    if (isDigit(c)) {
      digit = c - '0';
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    if (digit >= radix) break;
    value = value * radix + digit;
    in.next();
  }
  return value;
}

// The digits at the scanner, appended to text; false when there were none.
bool takeDigits(Scanner& in, std::string& text) {
  bool any = false;
  while (isDigit(in.peek())) {
    text += in.peek();
    in.next();
    any = true;
  }
  return any;
}

// After "&": H a hexadecimal number, O or a digit an octal one, anything else no number.
double readAmpersandNumber(Scanner& in) {
  const char kind = in.peek();
  if (kind == 'H' || kind == 'h') {
    in.next();
    return readRadix(in, 16);
  }
  if (kind == 'O' || kind == 'o') {
    in.next();
    return readRadix(in, 8);
  }
  if (isDigit(kind)) return readRadix(in, 8);
  return 0;
}

// The exponent after E or D (the letter is at the scanner) in strtod's
// form; nothing when it has no digits.
std::string exponentText(Scanner& in) {
  std::string exponent = "e";
  in.next();
  const char sign = in.peek();
  if (sign == '+' || sign == '-') {
    exponent += sign;
    in.next();
  }
  return takeDigits(in, exponent) ? exponent : std::string();
}

}  // namespace

double readNumber(std::string_view text) {
  Scanner in(text);
  const char c = in.peek();
  if (c == '&') {
    in.next();
    return readAmpersandNumber(in);
  }

  double sign = 1;
  if (c == '+' || c == '-') {
    if (c == '-') sign = -1;
    in.next();
  }
  std::string digits;
  bool any = takeDigits(in, digits);
  if (in.peek() == '.') {
    digits += '.';
    in.next();
    any = takeDigits(in, digits) || any;
  }
  if (!any) return 0;
  const char e = in.peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') digits += exponentText(in);
  return sign * std::strtod(digits.c_str(), nullptr);
}

double roundHalfEvenWhole(double value) {
  // nearbyint rounds in the current mode, which is round-to-nearest-even.
  return std::nearbyint(value);
}

namespace {

// roundHalfEvenWhole into the field type Int; nullopt when it does not fit.
template <class Int>
std::optional<Int> roundedInto(double value) {
  double whole = roundHalfEvenWhole(value);
  if (!(whole >= std::numeric_limits<Int>::min() && whole <= std::numeric_limits<Int>::max())) return std::nullopt;
  return static_cast<Int>(whole);
}

template <class Int>
Int roundedIntoOrOverflow(double value, int location) {
  auto result = roundedInto<Int>(value);
  if (!result) {
    throw Failure(code::overflow, location,
                  "number too large for a " + std::to_string(std::numeric_limits<Int>::digits + 1) + "-bit field");
  }
  return *result;
}

}  // namespace

std::optional<std::int16_t> roundHalfEvenChecked(double value) { return roundedInto<std::int16_t>(value); }
std::optional<std::int32_t> roundHalfEvenChecked32(double value) { return roundedInto<std::int32_t>(value); }

std::int16_t roundHalfEven(double value, int location) { return roundedIntoOrOverflow<std::int16_t>(value, location); }
std::int32_t roundHalfEven32(double value, int location) {
  return roundedIntoOrOverflow<std::int32_t>(value, location);
}

std::string numberText(long long value) {
  if (value < 0) return std::to_string(value);
  return " " + std::to_string(value);
}

std::string trimmedNumberText(long long value) { return std::to_string(value); }

std::string twoDigitText(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

}  // namespace vinylorn
