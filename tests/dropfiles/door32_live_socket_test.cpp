// DOOR32.SYS comm type 0 is a local run only when its handle is no live
// socket: some boards write 0 beside the caller's connected socket.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;

TEST(Door32LiveSocket, TheHandleDecidesBetweenLocalAndRemote) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  struct Case {
    const char* name;
    std::string commType;
    std::string handle;
    bool local;
  };
  const Case cases[] = {
      {"0 with a connected socket", "0", std::to_string(pair[0]), false},
      {"0 with a pipe", "0", std::to_string(pipeEnds[0]), true},
      {"0 with no handle", "0", "0", true},
      {"0 with a closed number", "0", "999", true},
      {"2 with a connected socket", "2", std::to_string(pair[0]), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DropFileRun run;
    run.place("door32.sys", testing::dropFileText({c.commType, c.handle, "38400"}, {{10, "1"}}, 11));
    run.read("DOOR32.SYS");
    EXPECT_EQ(run.caller.connectSpeed == "LOCAL", c.local);
    if (!c.local) {
      EXPECT_EQ(run.caller.connectSpeed, "38400");
    }
  }
  for (int end : {pair[0], pair[1], pipeEnds[0], pipeEnds[1]}) close(end);
}

}  // namespace
}  // namespace vinylorn
