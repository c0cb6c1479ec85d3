/*
 * Runs the door's terminal detection against a fake port and clock, with the clock's onAdvance
 * hook playing the terminal that answers during a chosen wait. What DetectTerminal learns is read
 * back from the caller's ANSI mode, the output's terminal record and the line's screen size. The
 * number of waits and of requests sent shows how soon it stopped asking.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/failure.h"
#include "tests/support/door_fixture.h"

namespace vinylorn::testing {
namespace {

std::size_t requests(const std::string& sent) {
  std::size_t count = 0;
  for (std::size_t at = sent.find("\x1b[6n"); at != std::string::npos; at = sent.find("\x1b[6n", at + 1)) ++count;
  return count;
}

// A terminal that answers goes on as soon as its answer has come; one that
// answers nothing is asked twice, two seconds each.
TEST(TerminalDetection, AnAnsweredProbeEndsAtTheAnswer) {
  struct Case {
    const char* name;
    // The counter already stands at 1 when the hook first runs, so 0 matches no wait.
    int answerAfterWait;  // 0: never
    const char* answer;
    bool ansiFromDropFile;
    bool ansi;
    int waits;
    std::size_t asked;
  };
  // A try has two waits. An answer in wait 3 thus belongs to the second request, while a lone
  // bracket in wait 1 is accepted only after wait 2, as more might follow it.
  for (Case c :
       {Case{"the position answered", 1, "\x1b[25;80R", false, true, 1, 1},
        Case{"CTerm answers both", 1, "\x1b[=67;84;101;114;109;1;262c\x1b[25;80R", false, true, 1, 1},
        Case{"a late answer on the second try", 3, "\x1b[24;80R", false, true, 3, 2},
        Case{"any bracket counts, after the wait", 1, "hello [there", false, true, 2, 1},
        Case{"silent", 0, "", false, false, 4, 2}, Case{"silent keeps the drop file's ANSI", 0, "", true, true, 4, 2},
        Case{"noise without a bracket", 1, "xyz", false, false, 4, 2}}) {
    SCOPED_TRACE(c.name);
    DoorFixture f(c.ansiFromDropFile);
    // This old input holds a bracket, which would pass for an answer in the silent cases if it
    // were not dropped before the request.
    f.port->type("[stale input from before");
    f.clock.onAdvance = [&] {
      if (f.clock.waits == c.answerAfterWait) f.port->type(c.answer);
    };
    f.door->DetectTerminal();
    EXPECT_EQ(f.door->caller.ansiMode, c.ansi);
    EXPECT_EQ(f.clock.waits, c.waits);
    EXPECT_EQ(f.clock.sleptSeconds, 0);
    EXPECT_EQ(requests(f.port->sent), c.asked);
    // Leftover bytes of an answer would otherwise turn up as keys at the first prompt.
    EXPECT_TRUE(f.port->input.empty());
  }
}

// The answer names the row first, the size the columns first: "50;132" becomes {132, 50}. An
// implausible or absent position gives 80 by 24.
TEST(TerminalDetection, TheAnswersGiveTheScreenSizeAndCTerm) {
  const struct {
    const char* name;
    std::string answer;
    std::pair<int, int> size;
    bool cterm;
  } cases[] = {
      {"the position in the far corner", "\x1b[50;132R", {132, 50}, false},
      {"SyncTERM", "\x1b[=67;84;101;114;109;1;262c\x1b[25;80R", {80, 25}, true},
      {"beyond belief", "\x1b[5000;80R", {80, 24}, false},
      {"no position", "[", {80, 24}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f(false);
    f.clock.onAdvance = [&] {
      if (f.clock.waits == 1) f.port->type(c.answer);
    };
    f.door->DetectTerminal();
    EXPECT_EQ(f.door->line().screenSize(f.door->output().terminal()), c.size);
    EXPECT_EQ(f.door->output().terminal().cterm, c.cterm);
    // A window size the connection reports counts first, unless it is none.
    f.port->size = std::pair{100, 40};
    // The port's size changes after the detection and counts at once, so screenSize looks at it
    // per call.
    EXPECT_EQ(f.door->line().screenSize(f.door->output().terminal()), (std::pair{100, 40}));
    f.port->size = std::pair{0, 0};
    EXPECT_EQ(f.door->line().screenSize(f.door->output().terminal()), c.size);
  }
}

TEST(TerminalDetection, LocalRunAsksNothing) {
  DoorFixture f(false);
  // The fixture starts without ANSI, so the true below comes from the detection.
  f.door->caller.localMode = true;
  f.door->DetectTerminal();
  EXPECT_TRUE(f.door->caller.ansiMode);
  EXPECT_EQ(f.port->sends, 0);
  EXPECT_EQ(f.clock.sleptSeconds, 0);
}

TEST(TerminalDetection, HangUpDuringTheProbeEndsTheCall) {
  DoorFixture f(false);
  // The end of a call writes the drop file, so its path must lie in the test's own directory.
  f.door->caller.dropFilePath = (f.dir / "DOOR.SYS").string();
  f.clock.onAdvance = [&] { f.port->lost = true; };
  EXPECT_THROW(f.door->DetectTerminal(), ProgramEnd);
}

}  // namespace
}  // namespace vinylorn::testing
