/*
 * Pins how numbers are read from text, rounded to whole numbers and written back, along with the
 * text helpers for trimming, cutting and splitting. Most tests are tables or lists of input and
 * expected result, with the odd inputs beside the plain ones. Reading is lenient and yields 0 when
 * no number is found, whereas rounding reports a value that does not fit, either as an empty
 * result or as a thrown Failure.
 */
#include "core/numbers.h"

#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/text.h"

namespace vinylorn {
namespace {

// Reading stops at the first character that cannot continue the number, so "12abc" is 12 and "1e"
// is 1. Blanks, tabs and line feeds are skipped even between digits: "1 2" is 12. "&H" starts a
// hexadecimal number, "&O" or a bare "&" an octal one, so "&17" is 15.
TEST(ReadNumber, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},        {"x", 0},      {" ", 0},      {"12abc", 12},   {"-3", -3},       {"1 2", 12}, {"\t 7", 7},
      {"\n4\n2", 42}, {"2.5", 2.5},  {"-.5", -0.5}, {"1e3", 1000},   {"1.5E-1", 0.15}, {"1e", 1},   {"+8", 8},
      {"&H1F", 31},   {"&hff", 255}, {"&O17", 15},  {"&17", 15},     {"&", 0},         {"&Hz", 0},  {"99999", 99999},
      {"1e9", 1e9},   {"3.6", 3.6},  {"--1", 0},    {" 1984", 1984},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(readNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    int whole;
  } cases[] = {{2.5, 2}, {3.5, 4}, {4.5, 4},       {5.5, 6},        {-2.5, -2},
               {0.4, 0}, {2.6, 3}, {32767, 32767}, {-32768, -32768}};
  for (const auto& c : cases) EXPECT_EQ(roundHalfEven(c.value), c.whole) << c.value;
}

// The limits are those of a signed 16-bit number: 32767 fits and 32768 does not. The 32-bit
// variant takes 1e9. The second argument of the throwing form comes back as the failure's
// location.
TEST(RoundHalfEven, OutOfRangeIsTheOverflowFailure) {
  EXPECT_FALSE(roundHalfEvenChecked(32768).has_value());
  EXPECT_FALSE(roundHalfEvenChecked(1e9).has_value());
  EXPECT_EQ(roundHalfEvenChecked32(1e9).value(), 1000000000);
  try {
    roundHalfEven(99999, 30);
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, code::overflow);
    EXPECT_EQ(failure.location, 30);
  }
}

TEST(NumberText, LeadingBlankForZeroAndAbove) {
  EXPECT_EQ(numberText(7), " 7");
  EXPECT_EQ(numberText(0), " 0");
  EXPECT_EQ(numberText(-7), "-7");
  EXPECT_EQ(trimmedNumberText(45), "45");
  EXPECT_EQ(twoDigitText(7), "07");
  EXPECT_EQ(twoDigitText(0), "00");
  EXPECT_EQ(twoDigitText(59), "59");
  EXPECT_EQ(twoDigitText(1995), "95");
}

// A tab is not a blank: it stops the trimming from the right, so the blank before it stays too.
TEST(Text, TrimsBlanksOnlyAndUpperCasesLettersOnly) {
  EXPECT_EQ(trim("  a b \t "), "a b \t");
  EXPECT_EQ(upperCase("abz\x84{"), "ABZ\x8E{");
  EXPECT_EQ(fixedField("Rock", 6), "Rock  ");
  EXPECT_EQ(fixedField("Progressive", 4), "Prog");
  EXPECT_EQ(zeroBytesToBlanks(std::string("AB\0\0", 4)), "AB  ");
}

// Positions count from 0, so 3 in "10:15" is the first digit after the colon. A start at or past
// the end gives an empty text and no exception.
TEST(Text, PartsStopAtTheEndOfTheText) {
  EXPECT_EQ(leftPart("10:15", 2), "10");
  EXPECT_EQ(leftPart("1", 2), "1");
  EXPECT_EQ(rightPart("10:15", 2), "15");
  EXPECT_EQ(rightPart("5", 2), "5");
  EXPECT_EQ(midPart("10:15", 3, 2), "15");
  EXPECT_EQ(midPart("10:1", 3, 2), "1");
  EXPECT_EQ(midPart("10:", 3, 2), "");
  EXPECT_EQ(midPart("", 3, 2), "");
}

// A line end closes a line and does not open another: two line ends after "a" give two lines, not
// three.
TEST(Text, SplitLinesAcceptsCrLfAndLf) {
  EXPECT_EQ(splitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(splitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(splitLines("").empty());
}

TEST(FailureName, KnownAndUndefinedCodes) {
  EXPECT_EQ(failureName(53), "File not found");
  EXPECT_EQ(failureName(61), "Disk Full");
  EXPECT_EQ(failureName(12), "Undefined error");
}

}  // namespace
}  // namespace vinylorn
