#include "core/cp437.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "core/utf8.h"

namespace vinylorn::cp437 {
namespace {

// The glyph the PC's character generator draws for every byte, control codes
// included (a text screen has no control codes, only cells).
constexpr std::array<char32_t, 256> glyphs = {
    // 0x00
    U' ',
    U'\u263A',
    U'\u263B',
    U'\u2665',
    U'\u2666',
    U'\u2663',
    U'\u2660',
    U'\u2022',
    U'\u25D8',
    U'\u25CB',
    U'\u25D9',
    U'\u2642',
    U'\u2640',
    U'\u266A',
    U'\u266B',
    U'\u263C',
    // 0x10
    U'\u25BA',
    U'\u25C4',
    U'\u2195',
    U'\u203C',
    U'\u00B6',
    U'\u00A7',
    U'\u25AC',
    U'\u21A8',
    U'\u2191',
    U'\u2193',
    U'\u2192',
    U'\u2190',
    U'\u221F',
    U'\u2194',
    U'\u25B2',
    U'\u25BC',
    // 0x20
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'\u2302',
    // 0x80
    U'\u00C7',
    U'\u00FC',
    U'\u00E9',
    U'\u00E2',
    U'\u00E4',
    U'\u00E0',
    U'\u00E5',
    U'\u00E7',
    U'\u00EA',
    U'\u00EB',
    U'\u00E8',
    U'\u00EF',
    U'\u00EE',
    U'\u00EC',
    U'\u00C4',
    U'\u00C5',
    // 0x90
    U'\u00C9',
    U'\u00E6',
    U'\u00C6',
    U'\u00F4',
    U'\u00F6',
    U'\u00F2',
    U'\u00FB',
    U'\u00F9',
    U'\u00FF',
    U'\u00D6',
    U'\u00DC',
    U'\u00A2',
    U'\u00A3',
    U'\u00A5',
    U'\u20A7',
    U'\u0192',
    // 0xA0
    U'\u00E1',
    U'\u00ED',
    U'\u00F3',
    U'\u00FA',
    U'\u00F1',
    U'\u00D1',
    U'\u00AA',
    U'\u00BA',
    U'\u00BF',
    U'\u2310',
    U'\u00AC',
    U'\u00BD',
    U'\u00BC',
    U'\u00A1',
    U'\u00AB',
    U'\u00BB',
    // 0xB0
    U'\u2591',
    U'\u2592',
    U'\u2593',
    U'\u2502',
    U'\u2524',
    U'\u2561',
    U'\u2562',
    U'\u2556',
    U'\u2555',
    U'\u2563',
    U'\u2551',
    U'\u2557',
    U'\u255D',
    U'\u255C',
    U'\u255B',
    U'\u2510',
    // 0xC0
    U'\u2514',
    U'\u2534',
    U'\u252C',
    U'\u251C',
    U'\u2500',
    U'\u253C',
    U'\u255E',
    U'\u255F',
    U'\u255A',
    U'\u2554',
    U'\u2569',
    U'\u2566',
    U'\u2560',
    U'\u2550',
    U'\u256C',
    U'\u2567',
    // 0xD0
    U'\u2568',
    U'\u2564',
    U'\u2565',
    U'\u2559',
    U'\u2558',
    U'\u2552',
    U'\u2553',
    U'\u256B',
    U'\u256A',
    U'\u2518',
    U'\u250C',
    U'\u2588',
    U'\u2584',
    U'\u258C',
    U'\u2590',
    U'\u2580',
    // 0xE0
    U'\u03B1',
    U'\u00DF',
    U'\u0393',
    U'\u03C0',
    U'\u03A3',
    U'\u03C3',
    U'\u00B5',
    U'\u03C4',
    U'\u03A6',
    U'\u0398',
    U'\u03A9',
    U'\u03B4',
    U'\u221E',
    U'\u03C6',
    U'\u03B5',
    U'\u2229',
    // 0xF0
    U'\u2261',
    U'\u00B1',
    U'\u2265',
    U'\u2264',
    U'\u2320',
    U'\u2321',
    U'\u00F7',
    U'\u2248',
    U'\u00B0',
    U'\u2219',
    U'\u00B7',
    U'\u221A',
    U'\u207F',
    U'\u00B2',
    U'\u25A0',
    U'\u00A0',
};

struct Utf8 {
  std::array<char, 4> bytes{};
  std::size_t length = 0;
};

constexpr Utf8 encode(char32_t c) {
  Utf8 out;
  auto put = [&out](unsigned value) { out.bytes[out.length++] = static_cast<char>(value); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
  return out;
}

constexpr std::array<Utf8, 256> utf8Glyphs = [] {
  std::array<Utf8, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = encode(glyphs[i]);
  return table;
}();

bool isControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// The small letter of a Latin-1 capital (À to Þ but ×, which is no letter, 32
// code points below its small letter), and of Ÿ.
std::optional<char32_t> smallLetterOf(char32_t c) {
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  return std::nullopt;
}

// Code point -> byte, sorted by code point. The glyphs of 0x00 and 0x20 are
// both a blank: the blank is byte 0x20.
using Reverse = std::pair<char32_t, unsigned char>;
constexpr std::array<Reverse, 255> reverseTable = [] {
  std::array<Reverse, 255> table{};
  std::size_t n = 0;
  for (std::size_t i = 1; i < glyphs.size(); ++i) table[n++] = {glyphs[i], static_cast<unsigned char>(i)};
  std::sort(table.begin(), table.end());
  return table;
}();

}  // namespace

char32_t toUnicode(unsigned char byte) { return glyphs[byte]; }

std::string_view glyphUtf8(unsigned char byte) {
  const Utf8& glyph = utf8Glyphs[byte];
  return {glyph.bytes.data(), glyph.length};
}

std::string toUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += glyphUtf8(static_cast<unsigned char>(c));
  return out;
}

std::optional<unsigned char> fromUnicode(char32_t codePoint) {
  if (isControl(codePoint)) return static_cast<unsigned char>(codePoint);
  auto found = std::lower_bound(reverseTable.begin(), reverseTable.end(), Reverse{codePoint, 0});
  if (found != reverseTable.end() && found->first == codePoint) return found->second;
  const std::optional<char32_t> small = smallLetterOf(codePoint);
  return small ? fromUnicode(*small) : std::nullopt;
}

std::optional<unsigned char> printableFromUnicode(char32_t codePoint) {
  const std::optional<unsigned char> byte = fromUnicode(codePoint);
  if (!byte || *byte < 32 || *byte == 127) return std::nullopt;
  return byte;
}

std::optional<std::string> fromUtf8(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const utf8::Decoded decoded = utf8::decodeFirst(text);
    if (decoded.kind != utf8::Decoded::Kind::Character) return std::nullopt;
    const std::optional<unsigned char> byte = fromUnicode(decoded.codePoint);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    text.remove_prefix(decoded.length);
  }
  return out;
}

}  // namespace vinylorn::cp437
