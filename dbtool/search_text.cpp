#include "dbtool/search_text.h"

#include <array>

namespace vinylorn::dbtool {
namespace {

// The base letter of code page 437's letters from 128 (Ç) to 165 (Ñ), and
// the upper case of the lower-case Greek σ.
constexpr std::array<char, 38> accentedLetters = {
    'C', 'U', 'E', 'A', 'A', 'A', 'A', 'C', 'E',    'E',    'E',    'I',    'I',    'I', 'A', 'A', 'E', '\x92', '\x92',
    'O', 'O', 'O', 'U', 'U', 'Y', 'O', 'U', '\x9b', '\x9c', '\x9d', '\x9e', '\x9f', 'A', 'I', 'O', 'U', 'N',    'N'};
constexpr unsigned char firstAccented = 128;
constexpr unsigned char lowerSigma = 229, upperSigma = 228;

char folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
  if (byte >= firstAccented && byte < firstAccented + accentedLetters.size())
    return accentedLetters[byte - firstAccented];
  if (byte == lowerSigma) return static_cast<char>(upperSigma);
  return c;
}

}  // namespace

std::string foldedForSearch(std::string_view cp437) {
  std::string text(cp437);
  for (char& c : text) c = folded(c);
  return text;
}

}  // namespace vinylorn::dbtool
