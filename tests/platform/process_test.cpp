#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace vinylorn {
namespace {

TEST(SpawnProcessRunner, RunsWithAnArgumentVectorAndGivenStreams) {
  testing::TempDir dir;
  int out = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  SpawnProcessRunner runner;
  // The argument reaches the program as one word, metacharacters and all.
  EXPECT_EQ(runner.run({"/bin/echo", "a;b $(c)"}, {-1, out, -1}), 0);
  ::close(out);
  EXPECT_EQ(dir.read("out.txt"), "a;b $(c)\n");
}

TEST(SpawnProcessRunner, ExitStatusAndMissingPrograms) {
  SpawnProcessRunner runner;
  EXPECT_EQ(runner.run({"/bin/sh", "-c", "exit 3"}, {}), 3);
  EXPECT_EQ(runner.run({"/no/such/program"}, {}), -1);
  EXPECT_EQ(runner.run({}, {}), -1);
}

TEST(SpawnProcessRunner, ChildGetsDefaultSigpipeEvenWhenTheDoorIgnoresIt) {
  signal(SIGPIPE, SIG_IGN);
  SpawnProcessRunner runner;
  // "yes" ends by SIGPIPE only when the signal is at its default.
  int status = runner.run({"/bin/sh", "-c", "yes | head -n 1 >/dev/null; exit 0"}, {});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(runner.run({"/bin/sh", "-c", "trap - PIPE; kill -s PIPE $$"}, {}), 128 + SIGPIPE);
  signal(SIGPIPE, SIG_DFL);
}

}  // namespace
}  // namespace vinylorn
