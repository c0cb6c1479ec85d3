/*
 * Checks, byte for byte, how palette numbers, blinking and the colour marks inside a text become
 * ANSI escape sequences. The flow under test has two steps: baseCopies puts the base colour in
 * front of a text, and transformColourCodes then replaces the marks, giving one copy with
 * sequences and one plain copy. Both steps are called with the same colour, background, blink and
 * colour mode arguments, since the second writes the base colour again after each stretch.
 */
#include "door/colour_codes.h"

#include <gtest/gtest.h>

namespace vinylorn {
namespace {

// The two pieces join into one sequence: the foreground piece ends in a semicolon and the
// background piece ends in m. Colour 1 on 1 gives ESC[0;34; and 44m, which is 7 + 3 = 10 bytes,
// the length checked for each case.
struct AnsiCase {
  int foreground;
  int background;
  bool colourMode;
  const char* foregroundPiece;
  const char* backgroundPiece;
};

TEST(AnsiColour, PiecesForThePalette) {
  // Palette numbers follow the PC order, in which blue is 1 and red is 4, while ANSI has red as 31
  // and blue as 34. Numbers 8 to 15 repeat the first eight with a leading 1 in place of 0.
  const AnsiCase cases[] = {
      {0, 0, true, "\x1b[0;30;", "40m"},
      {1, 1, true, "\x1b[0;34;", "44m"},
      {2, 2, true, "\x1b[0;32;", "42m"},
      {3, 3, true, "\x1b[0;36;", "46m"},
      {4, 4, true, "\x1b[0;31;", "41m"},
      {5, 5, true, "\x1b[0;35;", "45m"},
      {6, 6, true, "\x1b[0;33;", "43m"},
      {7, 7, true, "\x1b[0;37;", "47m"},
      {8, 0, true, "\x1b[1;30;", "40m"},
      {9, 0, true, "\x1b[1;34;", "40m"},
      {10, 0, true, "\x1b[1;32;", "40m"},
      {11, 0, true, "\x1b[1;36;", "40m"},
      {12, 0, true, "\x1b[1;31;", "40m"},
      {13, 0, true, "\x1b[1;35;", "40m"},
      {14, 0, true, "\x1b[1;33;", "40m"},
      {15, 0, true, "\x1b[1;37;", "40m"},
      // Out-of-range numbers fall back to bright white on black.
      {16, 8, true, "\x1b[1;37;", "40m"},
      {-1, -1, true, "\x1b[1;37;", "40m"},
      // Without colour everything is bright white on black.
      {4, 1, false, "\x1b[1;37;", "40m"},
      {14, 7, false, "\x1b[1;37;", "40m"},
  };
  for (const AnsiCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.foreground << " on " << c.background);
    AnsiColourPieces pieces = AnsiColour(c.foreground, c.background, c.colourMode);
    EXPECT_EQ(pieces.foreground, c.foregroundPiece);
    EXPECT_EQ(pieces.background, c.backgroundPiece);
    EXPECT_EQ(pieces.sequence().size(), 10u);
  }
}

TEST(AnsiColour, BlinkRule) {
  EXPECT_EQ(putBlink("\x1b[0;31;40mHi", 4), "\x1b[5;31;40mHi");
  EXPECT_EQ(putBlink("\x1b[0;30;40m", 0), "\x1b[5;30;40m");
  // A bright colour needs its leading 1 for the intensity, so that sequence stays and a second one
  // starting with 5 follows it. A dark colour has nothing to lose, so its 0 is simply replaced by
  // 5 and the length stays at 10.
  EXPECT_EQ(putBlink("\x1b[1;31;40mHi", 12), "\x1b[1;31;40m\x1b[5;31;40mHi");
  EXPECT_EQ(baseCopies("Hi", 12, 0, true, true).coloured, "\x1b[1;31;40m\x1b[5;31;40mHi");
  EXPECT_EQ(baseCopies("Hi", 4, 0, true, true).coloured, "\x1b[5;31;40mHi");
}

struct TransformCase {
  const char* text;
  int foreground;
  bool blink;
  const char* coloured;  // behind the base sequence
  const char* plain;
};

TEST(ColourCodes, TransformsBothCopies) {
  // A stretch is written as reset, its own colour, its text, reset, base colour. The modifiers
  // stand before the opening mark: a star makes the stretch dark, a percent sign makes it blink,
  // and both may come in either order. Between two marks a star is ordinary text, as in the second
  // case.
  const TransformCase cases[] = {
      {"[^Q^]uit", 10, false, "[\x1b[0m\x1b[1;31;40mQ\x1b[0m\x1b[1;32;40m]uit", "[Q]uit"},
      {"[@*@] Read Comments", 10, false, "[\x1b[0m\x1b[1;36;40m*\x1b[0m\x1b[1;32;40m] Read Comments",
       "[*] Read Comments"},
      {" Press (%}ENTER}) to Continue ", 12, false,
       " Press (\x1b[0m\x1b[1;37;40m\x1b[5;37;40mENTER\x1b[0m\x1b[1;31;40m) to Continue ",
       " Press (ENTER) to Continue "},
      {"*^a^", 10, false, "\x1b[0m\x1b[0;31;40ma\x1b[0m\x1b[1;32;40m", "a"},
      {"%*^a^", 10, false, "\x1b[0m\x1b[5;31;40ma\x1b[0m\x1b[1;32;40m", "a"},
      {"*%^a^", 10, false, "\x1b[0m\x1b[5;31;40ma\x1b[0m\x1b[1;32;40m", "a"},
      // Unpaired marks and stray modifiers are text.
      {"50% off ~ today", 10, false, "50% off ~ today", "50% off ~ today"},
      {"a*b%c", 10, false, "a*b%c", "a*b%c"},
      // Four tildes: two stretches, base colour between them.
      {"~a~b~c~", 10, false, "\x1b[0m\x1b[1;34;40ma\x1b[0m\x1b[1;32;40mb\x1b[0m\x1b[1;34;40mc\x1b[0m\x1b[1;32;40m",
       "abc"},
      // A marker inside a stretch pairs with its own next occurrence, past the outer one.
      // and the text after the inner stretch is in the base colour.
      {"~a^b~c^", 10, false, "\x1b[0m\x1b[1;34;40ma\x1b[0m\x1b[1;31;40mb\x1b[0m\x1b[1;32;40mc\x1b[0m\x1b[1;32;40m",
       "abc"},
      // Three tildes: an empty pair, then a tilde without a partner.
      {"a~~~", 10, false, "a\x1b[0m\x1b[1;34;40m\x1b[0m\x1b[1;32;40m~", "a~"},
      // In a blinking text the text after each stretch blinks again, the stretch does not.
      {"x^y^z", 4, true, "x\x1b[0m\x1b[1;31;40my\x1b[0m\x1b[5;31;40mz", "xyz"},
  };
  for (const TransformCase& c : cases) {
    SCOPED_TRACE(c.text);
    ColourCopies base = baseCopies(c.text, c.foreground, 0, c.blink, true);
    // The base copy is the base sequence followed by the unchanged text, so cutting off the length
    // of the plain copy leaves the sequence alone. For x^y^z that is 15 - 5 = 10 bytes.
    const std::string baseSequence = base.coloured.substr(0, base.coloured.size() - base.plain.size());
    ColourCopies out = transformColourCodes(base, c.foreground, 0, c.blink, true);
    EXPECT_EQ(out.coloured, baseSequence + c.coloured);
    EXPECT_EQ(out.plain, c.plain);
  }
}

TEST(ColourCodes, EmptyPairsAndThePairingOfALongPrompt) {
  // The six tildes pair strictly from left to right: the first two enclose nothing, the third and
  // fourth enclose "]ave or [", the fifth and sixth the rest. S and T therefore lie outside the
  // blue stretches.
  const std::string text = "\xFE ~~[^S^~]ave or [~^T^~]rash this listing : ~";
  ColourCopies out = transformColourCodes(baseCopies(text, 10, 0, false, true), 10, 0, false, true);
  const std::string esc = "\x1b";
  const std::string base = esc + "[1;32;40m";
  const std::string reset = esc + "[0m";
  const std::string blue = esc + "[1;34;40m";
  const std::string red = esc + "[1;31;40m";
  EXPECT_EQ(out.coloured, base + "\xFE " + reset + blue + reset + base + "[" + reset + red + "S" + reset + base +
                              reset + blue + "]ave or [" + reset + base + reset + red + "T" + reset + base + reset +
                              blue + "]rash this listing : " + reset + base);
  EXPECT_EQ(out.plain, "\xFE [S]ave or [T]rash this listing : ");
}

TEST(ColourCodes, BackgroundIsKeptAndNoColourModeIsWhite) {
  ColourCopies out = transformColourCodes(baseCopies("^x^", 14, 1, false, true), 14, 1, false, true);
  EXPECT_EQ(out.coloured, "\x1b[1;33;44m\x1b[0m\x1b[1;31;44mx\x1b[0m\x1b[1;33;44m");
  // Without colour mode the sequences are still written at the same places, but each colour,
  // background included, becomes bright white on black.
  ColourCopies white = transformColourCodes(baseCopies("^x^", 14, 1, false, false), 14, 1, false, false);
  EXPECT_EQ(white.coloured, "\x1b[1;37;40m\x1b[0m\x1b[1;37;40mx\x1b[0m\x1b[1;37;40m");
  EXPECT_EQ(white.plain, "x");
}

}  // namespace
}  // namespace vinylorn
