/*
 * Pins down the small screen routines the other screens are built from, byte by byte: placed text,
 * text that goes on from the last position, colour codes, the banner and the reader for replies.
 * Output is taken from the port after each call, so each check sees only what that call sent.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

TEST(ScreenHelpers, PrintAtPlacesTheTextAndPrintHereGoesOnWhereItEnded) {
  AppFixture f;
  // The column moves on by the length of the text: 10, then 15, then 20 after two words of five
  // letters. The last call leaves out the background and newLine, and so gets black and a line
  // end.
  f.app.printAt("Hello", 5, 10, {.foreground = 14, .background = 1, .newLine = false});
  EXPECT_EQ(f.port->take(), "\x1b[5;10f\x1b[1;33;44mHello\x1b[0m");
  f.app.printHere("Hello", {.foreground = 14, .background = 1, .newLine = false});
  EXPECT_EQ(f.port->take(), "\x1b[5;15f\x1b[1;33;44mHello\x1b[0m");
  f.app.printHere("Hello", {.foreground = 14});
  EXPECT_EQ(f.port->take(), "\x1b[5;20f\x1b[1;33;40mHello\x1b[0m\r\n");
}

TEST(ScreenHelpers, ColourCodesAreInterpreted) {
  AppFixture f;
  f.app.printHere("[^Q^]uit", {.newLine = false});
  const std::string sent = f.port->take();
  EXPECT_EQ(sent.find('^'), std::string::npos);
  EXPECT_NE(sent.find("uit"), std::string::npos);
}

TEST(ScreenHelpers, BannerIsThreeBandsForAnsiAndNothingOtherwise) {
  AppFixture ansi;
  ansi.app.drawBanner();
  const std::string sent = ansi.port->take();
  const std::size_t lower = sent.find("\x1b[1;30;40m" + std::string(80, '\xDC') + "\x1b[0m\r\n");
  const std::size_t full = sent.find("\x1b[0;37;40m" + std::string(80, '\xDB') + "\x1b[0m\r\n");
  const std::size_t upper = sent.find("\x1b[1;30;40m" + std::string(80, '\xDF') + "\x1b[0m\r\n");
  // A band that is not found gives npos, the largest value, so the comparisons below fail if the
  // lower or full band is missing. The upper band would pass them and needs its own check.
  ASSERT_NE(upper, std::string::npos);
  EXPECT_LT(lower, full);
  EXPECT_LT(full, upper);

  AppFixture plain(false);
  plain.app.drawBanner();
  EXPECT_EQ(plain.port->take(), "");
}

TEST(ScreenHelpers, RepliesEndAtTheirLengthOrEnterOrTimeOut) {
  // Reaching the length ends a reply without Enter, and later keys stay queued for the next
  // prompt. A time-out gives -1 even if some keys were typed: the 12 is lost.
  const struct {
    int length;
    const char* typed;
    const char* reply;
    const char* left;
  } cases[] = {
      {1, "\rabc", "", "abc"},
      {1, "xyz", "x", "yz"},
      {30, "123456789012345678901234567890XY", "123456789012345678901234567890", "XY"},
      {30, "short\rrest", "short", "rest"},
      {1, "", "-1", ""},
      {9, "12", "-1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    AppFixture f;
    f.port->type(c.typed);
    EXPECT_EQ(f.app.readReply(c.length), c.reply);
    EXPECT_EQ(f.door->input().text(), c.reply);
    EXPECT_EQ(std::string(f.port->input.begin(), f.port->input.end()), c.left);
  }
}

}  // namespace
}  // namespace vinylorn::testing
