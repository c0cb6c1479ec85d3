/*
 * Tests the probe by itself, without door, port or clock: the request it sends, and what it makes
 * of answers fed to it byte by byte. It separates two results, answered once a bracket has come
 * and closed once a valid cursor position has.
 */
#include "door/terminal_probe.h"

#include <gtest/gtest.h>

#include <string>

namespace vinylorn {
namespace {

TEST(TerminalProbe, AsksTheAttributesThenThePositionInTheFarCorner) {
  // Terminals stop the cursor at their last row and column, so the position reported from there is
  // the screen size. It is asked last so that its answer can close the probe.
  EXPECT_EQ(TerminalProbe::request("\x1b"), "\x1b[c\x1b[255;255H\x1b[6n");
}

TEST(TerminalProbe, ReadsTheAnswersOfTodaysTerminals) {
  // A position needs two numbers above zero; otherwise rows and columns stay 0 and the probe stays
  // open. CTerm is matched by whole numbers, so 1090 does not pass for 109.
  const struct {
    const char* name;
    std::string answer;
    bool answered;
    bool closed;
    int rows;
    int columns;
    bool cterm;
  } cases[] = {
      {"xterm", "\x1b[?64;1;2;6;22c\x1b[50;132R", true, true, 50, 132, false},
      {"SyncTERM", "\x1b[=67;84;101;114;109;1;262c\x1b[25;80R", true, true, 25, 80, true},
      {"CTerm without a version", "\x1b[=67;84;101;114;109c\x1b[25;80R", true, true, 25, 80, true},
      {"the position alone", "\x1b[24;80R", true, true, 24, 80, false},
      {"attributes alone leave it open", "\x1b[?1;2c", true, false, 0, 0, false},
      {"a look-alike is no CTerm", "\x1b[=67;84;101;114;1090c\x1b[25;80R", true, true, 25, 80, false},
      {"keys typed around the answers", "ab\x1b[Dx\x1b[25;80Ry", true, true, 25, 80, false},
      {"a broken position is none", "\x1b[25R\x1b[0;80R\x1b[;R", true, false, 0, 0, false},
      {"a bracket alone is an answer", "hello [there", true, false, 0, 0, false},
      {"silence, or noise without a bracket", "xyz\x1b", false, false, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerminalProbe probe;
    for (char byte : c.answer) probe.take(byte);
    EXPECT_EQ(probe.answered(), c.answered);
    EXPECT_EQ(probe.closed(), c.closed);
    EXPECT_EQ(probe.rows(), c.rows);
    EXPECT_EQ(probe.columns(), c.columns);
    EXPECT_EQ(probe.cterm(), c.cterm);
  }
}

}  // namespace
}  // namespace vinylorn
