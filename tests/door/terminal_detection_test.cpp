/*
 * Runs the door's terminal detection against a fake port and a fake clock, then checks the ANSI
 * flag, the requests sent and the seconds slept. The clock's callback plays the caller: while the
 * door sleeps it types an answer or drops the line. No real time passes, so a wait of several
 * seconds can be tested exactly.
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

TEST(TerminalDetection, AnswerSetsAnsiAfterOneOrTwoRequests) {
  struct Case {
    const char* name;
    int answerAfterSleep;  // 0: never
    const char* answer;
    bool ansiFromDropFile;
    bool ansi;
    int seconds;
  };
  for (Case c : {Case{"first try", 1, "\x1b[12;40R", false, true, 2},
                 Case{"second try", 2, "\x1b[1;1R", false, true, 4},
                 Case{"any bracket counts", 1, "hello [there", false, true, 2},
                 Case{"silent", 0, "", false, false, 4},
                 Case{"silent keeps the drop file's ANSI", 0, "", true, true, 4},
                 Case{"noise without a bracket", 1, "xyz", false, false, 4}}) {
    SCOPED_TRACE(c.name);
    DoorFixture f(c.ansiFromDropFile);
    // This older input holds a bracket, yet the silent case expects ANSI off. Detection has to
    // throw it away before asking, or it would count as the answer.
    f.port->type("[stale input from before");
    int sleeps = 0;
    f.clock.onAdvance = [&] {
      if (++sleeps == c.answerAfterSleep) f.port->type(c.answer);
    };
    f.door->DetectTerminal();
    EXPECT_EQ(f.door->caller.ansiMode, c.ansi);
    EXPECT_EQ(f.clock.sleptSeconds, c.seconds);
    // Two seconds of waiting belong to one request, so 2 seconds mean one request and 4 mean two.
    EXPECT_EQ(requests(f.port->sent), static_cast<std::size_t>(c.seconds / 2));
    EXPECT_TRUE(f.port->input.empty());
  }
}

TEST(TerminalDetection, LocalRunAsksNothing) {
  DoorFixture f(false);
  f.door->caller.localMode = true;
  f.door->DetectTerminal();
  EXPECT_TRUE(f.door->caller.ansiMode);
  EXPECT_EQ(f.port->sends, 0);
  EXPECT_EQ(f.clock.sleptSeconds, 0);
}

TEST(TerminalDetection, HangUpDuringTheProbeEndsTheCall) {
  DoorFixture f(false);
  f.door->caller.dropFilePath = (f.dir / "DOOR.SYS").string();
  f.clock.onAdvance = [&] { f.port->lost = true; };
  EXPECT_THROW(f.door->DetectTerminal(), ProgramEnd);
}

}  // namespace
}  // namespace vinylorn::testing
