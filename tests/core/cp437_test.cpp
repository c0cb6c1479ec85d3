/*
 * Checks the translation between code page 437 bytes and Unicode in both directions. Chosen glyphs
 * are pinned first, then loops over the byte range show that the glyphs are distinct and lead back
 * to their bytes. Later tables fix where the two directions are not symmetrical: controls,
 * capitals the code page lacks, and the stricter mapping that yields printable characters only.
 * Whole texts are checked last in each direction.
 */
#include "core/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace vinylorn::cp437 {
namespace {

struct GlyphCase {
  unsigned char byte;
  char32_t codePoint;
  std::string_view utf8;
};

// Bytes 1 to 31 and 127 are expected as their screen glyphs here, not as controls: 13 is a music
// note and not a carriage return.
constexpr GlyphCase glyphCases[] = {
    {1, U'\u263A', "\u263A"},   {7, U'\u2022', "\u2022"},   {13, U'\u266A', "\u266A"},  {24, U'\u2191', "\u2191"},
    {27, U'\u2190', "\u2190"},  {31, U'\u25BC', "\u25BC"},  {'A', U'A', "A"},           {127, U'\u2302', "\u2302"},
    {128, U'\u00C7', "\u00C7"}, {176, U'\u2591', "\u2591"}, {219, U'\u2588', "\u2588"}, {223, U'\u2580', "\u2580"},
    {225, U'\u00DF', "\u00DF"}, {250, U'\u00B7', "\u00B7"}, {254, U'\u25A0', "\u25A0"}, {255, U'\u00A0', "\u00A0"},
};

TEST(Cp437, GlyphsOfBytes) {
  for (const auto& c : glyphCases) {
    SCOPED_TRACE(int{c.byte});
    EXPECT_EQ(toUnicode(c.byte), c.codePoint);
    EXPECT_EQ(glyphUtf8(c.byte), c.utf8);
  }
}

TEST(Cp437, EveryByteHasItsOwnGlyphExceptTheBlankOfZero) {
  // A set drops duplicates, so 255 entries from 255 bytes means that no two share a glyph. Byte 0
  // stays out because it shares the blank with byte 32.
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b) seen.insert(toUnicode(static_cast<unsigned char>(b)));
  EXPECT_EQ(seen.size(), 255u);
  EXPECT_EQ(toUnicode(0), U' ');
}

TEST(Cp437, FromUnicodeIsTheInverseOfTheGlyphs) {
  // Byte 0 could not make this round trip: its glyph is the blank, which comes back as 32.
  for (int b = 32; b < 256; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(fromUnicode(toUnicode(static_cast<unsigned char>(b))), b);
  }
}

TEST(Cp437, FromUnicodeKeepsControlsAndMapsControlGlyphsBack) {
  struct Case {
    char32_t codePoint;
    std::optional<unsigned char> byte;
  };
  // Two code points can lead to one byte: the control 0x7F and the glyph U+2302 both give 127. A
  // character the code page lacks gives no value.
  const Case cases[] = {
      {U'\r', '\r'},
      {0x1B, 0x1B},
      {0x7F, 0x7F},
      {0, 0},
      {U'\u2191', 24},
      {U'\u263A', 1},
      {U'\u2302', 127},
      {U'\u00E9', 0x82},
      {U'\u20AC', std::nullopt},
      {U'\U0001F600', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    EXPECT_EQ(fromUnicode(c.codePoint), c.byte);
  }
}

TEST(Cp437, PrintableFromUnicodeGivesLettersAndSignsOnly) {
  struct Case {
    char32_t codePoint;
    std::optional<unsigned char> byte;
  };
  // Glyphs of the control bytes are refused here although fromUnicode takes them, while blocks and
  // the no-break space pass. Code point 0x9B is a control in Unicode, so it must not slip through
  // as the byte of the same number.
  const Case cases[] = {
      {U'a', 'a'},
      {U' ', ' '},
      {U'~', '~'},
      {U'\u00E9', 0x82},
      {U'\u00DC', 0x9A},
      {U'\u00F6', 0x94},
      {U'\u2588', 0xDB},
      {U'\u00A0', 0xFF},
      {U'\r', std::nullopt},
      {0x7F, std::nullopt},
      {U'\u266A', std::nullopt},
      {U'\u25D8', std::nullopt},
      {U'\u263A', std::nullopt},
      {U'\u2302', std::nullopt},
      {U'\u20AC', std::nullopt},
      {0x9B, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    EXPECT_EQ(printableFromUnicode(c.codePoint), c.byte);
  }
}

TEST(Cp437, ACapitalCodePage437LacksIsItsSmallLetter) {
  // U+00C9 has its own byte 0x90 and keeps it; U+00C8 has none and falls back to its small letter
  // at 0x8A. U+00D7 is a sign among the capitals: adding 0x20 as for its neighbours would wrongly
  // give the division sign.
  const struct {
    char32_t codePoint;
    std::optional<unsigned char> byte;
  } cases[] = {
      {U'\u00C8', 0x8A}, {U'\u00C0', 0x85}, {U'\u00D3', 0xA2},         {U'\u0178', 0x98},
      {U'\u00C9', 0x90}, {U'\u00E8', 0x8A}, {U'\u00D7', std::nullopt}, {U'\u00DE', std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.codePoint));
    EXPECT_EQ(fromUnicode(c.codePoint), c.byte);
  }
  EXPECT_EQ(fromUtf8("CR\u00C8ME"), "CR\x8AME");
}

TEST(Cp437, ToUtf8TranslatesAWholeText) {
  EXPECT_EQ(toUtf8("Hi \xFE\x18\xDB!"), "Hi \u25A0\u2191\u2588!");
  // The length is given because a view made from the bare literal would end at the zero byte.
  EXPECT_EQ(toUtf8(std::string_view("\0a", 2)), " a");
}

}  // namespace
}  // namespace vinylorn::cp437
