/*
 * Checks the decoder that takes one character from the front of a byte string. Each case names the
 * expected kind, the number of bytes used and, for a complete character, its code point. The cases
 * separate sequences that can never become valid from those that merely lack their last bytes,
 * since a caller reading a stream must drop the former and wait for more on the latter.
 */
#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace vinylorn::utf8 {
namespace {

using Kind = Decoded::Kind;

TEST(Utf8DecodeFirst, TakesWellFormedCharactersAndRefusesTheRest) {
  // For invalid input the length covers only the bytes that belonged together: E2 96 followed by
  // "a" gives 2, so the "a" is still decoded next. E0 9F is refused at once, because after E0 the
  // second byte must be A0 or higher.
  const struct {
    const char* name;
    std::string bytes;
    Kind kind;
    std::size_t length;
    char32_t codePoint;
  } cases[] = {
      {"ASCII", "Ab", Kind::Character, 1, U'A'},
      {"a control", "\r", Kind::Character, 1, U'\r'},
      {"two bytes", "\xC3\xA9x", Kind::Character, 2, U'\u00E9'},
      {"three bytes", "\xE2\x96\x88", Kind::Character, 3, U'\u2588'},
      {"four bytes", "\xF0\x9F\x98\x80", Kind::Character, 4, U'\U0001F600'},
      {"the last code point", "\xF4\x8F\xBF\xBF", Kind::Character, 4, U'\U0010FFFF'},
      {"the first three-byte form", "\xE0\xA0\x80", Kind::Character, 3, U'\u0800'},
      {"the last before the surrogates", "\xED\x9F\xBF", Kind::Character, 3, U'\uD7FF'},
      {"overlong slash", "\xC0\xAF", Kind::Invalid, 1, 0},
      {"overlong two-byte lead C1", "\xC1\xBF", Kind::Invalid, 1, 0},
      {"overlong three bytes", "\xE0\x80\xAF", Kind::Invalid, 1, 0},
      {"overlong four bytes", "\xF0\x80\x80\xAF", Kind::Invalid, 1, 0},
      {"a surrogate", "\xED\xA0\x80", Kind::Invalid, 1, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", Kind::Invalid, 1, 0},
      {"lead F5", "\xF5\x80\x80\x80", Kind::Invalid, 1, 0},
      {"a lone continuation byte", "\x80", Kind::Invalid, 1, 0},
      {"FF", "\xFF", Kind::Invalid, 1, 0},
      {"cut off by ASCII",
       "\xE2\x96"
       "a",
       Kind::Invalid, 2, 0},
      {"cut off by a new lead", "\xC3\xC3\xA9", Kind::Invalid, 1, 0},
      {"waits for its second byte", "\xC3", Kind::Incomplete, 1, 0},
      {"waits for its last byte", "\xF0\x9F\x98", Kind::Incomplete, 3, 0},
      {"a bad second byte does not wait", "\xE0\x9F", Kind::Invalid, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = decodeFirst(c.bytes);
    EXPECT_EQ(decoded.kind, c.kind);
    EXPECT_EQ(decoded.length, c.length);
    // The 0 in the other cases is a filler, so the code point is compared for complete characters
    // only.
    if (c.kind == Kind::Character) {
      EXPECT_EQ(decoded.codePoint, c.codePoint);
    }
  }
}

}  // namespace
}  // namespace vinylorn::utf8
