/*
 * Checks that fromUtf8 undoes toUtf8 for code page 437 texts and gives nullopt, never a partial
 * text, for the inputs it cannot convert.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/cp437.h"

namespace vinylorn::cp437 {
namespace {

TEST(Cp437FromUtf8, ReadsBackWhatToUtf8Wrote) {
  // Every byte but 0, whose glyph is the blank's.
  std::string every;
  for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
  EXPECT_EQ(fromUtf8(toUtf8(every)), every);
  EXPECT_EQ(fromUtf8("Caf\u00E9 \u2588\n"), std::optional<std::string>("Caf\x82 \xDB\n"));
}

TEST(Cp437FromUtf8, BadUtf8OrACharacterCodePage437LacksIsNoText) {
  for (const char* text :
       {"\u20AC", "a\xC3", "\xC3(", "\x80", "\xF8\x88\x80\x80\x80", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(fromUtf8(text), std::nullopt);
  }
  // An empty text is a valid result and must differ from the nullopt of a failure.
  EXPECT_EQ(fromUtf8(""), std::optional<std::string>(""));
}

}  // namespace
}  // namespace vinylorn::cp437
