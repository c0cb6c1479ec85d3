#include "core/text.h"

#include <gtest/gtest.h>

#include <string>

namespace vinylorn {
namespace {

TEST(ControlCharacters, AreReplacedAndEverythingElseStays) {
  using namespace std::string_literals;
  struct Case {
    // A std::string rather than a C string, which would end at the zero byte of one case.
    std::string text;
    char replacement;
    std::string cleaned;
  } cases[] = {
      {"", ' ', ""},
      {"Plain Name", ' ', "Plain Name"},
      {"\x1b]2;OWNED\x07\x1b[2J", ' ', " ]2;OWNED  [2J"},
      {"\x1b]2;OWNED\x07\x1b[2J", '?', "?]2;OWNED??[2J"},
      {"tab\there\r\nnext", ' ', "tab here  next"},
      {"nul\0inside"s, '?', "nul?inside"},
      {"\x01\x1f\x7f", '?', "???"},
      // Blanks, the rest of ASCII and the PC's characters 128-255 are text.
      {" ~}\x80\x9b\xfe\xff", '?', " ~}\x80\x9b\xfe\xff"},
  };
  for (const Case& c : cases) EXPECT_EQ(replaceControlCharacters(c.text, c.replacement), c.cleaned) << c.text;
}

TEST(LetterCase, CodePage437LettersWithACapitalChangeCase) {
  const struct {
    const char* small;
    const char* capital;
  } cases[] = {
      {"helno \\ vocals", "HELNO \\ VOCALS"},
      // é ö ü ñ ç ä å æ and their capitals
      {"\x82\x94\x81\xA4\x87\x84\x86\x91", "\x90\x99\x9A\xA5\x80\x8E\x8F\x92"},
      {"h\x82lno", "H\x90LNO"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upperCase(c.small), c.capital);
    EXPECT_EQ(lowerCase(c.capital), c.small);
  }
  // Letters without a capital in code page 437 (à è ê ï ô û ÿ á í ó ú ß) and
  // the signs and blocks stay as they are either way.
  const std::string alone = "\x85\x8A\x88\x8B\x93\x96\x98\xA0\xA1\xA2\xA3\xE1\xDB\xF1 1\xFA";
  EXPECT_EQ(upperCase(alone), alone);
  EXPECT_EQ(lowerCase(alone), alone);
  EXPECT_EQ(upperCaseLetter('\x8A'), '\x8A');
  EXPECT_EQ(upperCaseLetter('\x82'), '\x90');
}

}  // namespace
}  // namespace vinylorn
