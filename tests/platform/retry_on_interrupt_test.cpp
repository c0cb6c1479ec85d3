/*
 * Runs retryOnInterrupt over scripted results and checks, for each script, the result handed back,
 * the errno still set afterwards and how many times the call was made.
 */
#include "platform/retry_on_interrupt.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace vinylorn {
namespace {

// A call that answers from a script: each step a result and the errno it leaves.
struct Step {
  long result;
  int error;
};

TEST(RetryOnInterrupt, OnlyAnInterruptionIsCalledAgain) {
  struct Case {
    const char* name;
    std::vector<Step> script;
    long result;
    int error;
    // Tells a retry from a plain return: the EAGAIN script holds a second step with result 5, and
    // a count of 1 shows that step was not asked for.
    int calls;
  };
  const Case cases[] = {
      {"done at once", {{7, 0}}, 7, 0, 1},
      {"interrupted twice, then done", {{-1, EINTR}, {-1, EINTR}, {3, 0}}, 3, 0, 3},
      {"a real failure comes back with its errno", {{-1, EAGAIN}, {5, 0}}, -1, EAGAIN, 1},
      {"interrupted, then a real failure", {{-1, EINTR}, {-1, EPIPE}}, -1, EPIPE, 2},
      {"an end of file is no interruption", {{0, EINTR}}, 0, EINTR, 1},
  };
  for (const Case& c : cases) {
    int calls = 0;
    errno = 0;
    const long result = retryOnInterrupt([&] {
      const Step& step = c.script[static_cast<std::size_t>(calls++)];
      errno = step.error;
      return step.result;
    });
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(errno, c.error) << c.name;
    EXPECT_EQ(calls, c.calls) << c.name;
  }
}

}  // namespace
}  // namespace vinylorn
