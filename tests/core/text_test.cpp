/*
 * Checks that replaceControlCharacters swaps control bytes such as ESC, NUL and DEL one for one,
 * so that a text keeps its length.
 */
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

}  // namespace
}  // namespace vinylorn
