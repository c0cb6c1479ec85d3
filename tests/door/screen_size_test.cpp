/*
 * Queues an Enter on a fake port, sets the size the port reports, runs CheckScreenSize and
 * inspects the bytes sent. A remote screen short of 80 columns or of 24 rows must be told its size
 * and then pause; an unknown size, a large enough screen or a local run must send nothing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "tests/support/door_fixture.h"

namespace vinylorn::testing {
namespace {

TEST(ScreenSize, SmallScreensAreToldTheSizeAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::optional<std::pair<int, int>> size;
    bool local;
    const char* told;  // nullptr: nothing is sent
  };
  for (const Case& c :
       {Case{"size unknown", std::nullopt, false, nullptr}, Case{"exactly 80x24", std::pair{80, 24}, false, nullptr},
        Case{"wider and taller", std::pair{132, 50}, false, nullptr},
        Case{"one column short", std::pair{79, 25}, false, "79 columns by 25 rows"},
        Case{"one row short", std::pair{80, 23}, false, "80 columns by 23 rows"},
        Case{"small window", std::pair{40, 16}, false, "40 columns by 16 rows"},
        Case{"local run", std::pair{40, 16}, true, nullptr}}) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.door->caller.localMode = c.local;
    f.port->size = c.size;
    // The key has to be waiting before the call, since nothing else can type while CheckScreenSize
    // runs its pause.
    f.port->type("\r");
    f.door->CheckScreenSize();
    const std::string sent = f.port->take();
    if (c.told == nullptr) {
      EXPECT_EQ(sent, "");
      continue;
    }
    EXPECT_NE(sent.find(std::string("Your screen is ") + c.told), std::string::npos) << sent;
    EXPECT_NE(sent.find("drawn for 80 columns"), std::string::npos);
    EXPECT_NE(sent.find("by 24 rows"), std::string::npos);
    EXPECT_NE(sent.find("Press ("), std::string::npos) << "the caller gets to read it";
    EXPECT_TRUE(f.port->input.empty()) << "Enter was read by the pause";
  }
}

TEST(ScreenSize, PlainCallerGetsTheMessageWithoutEscapes) {
  DoorFixture f(false);
  f.port->size = std::pair{64, 20};
  f.port->type("\r");
  f.door->CheckScreenSize();
  const std::string sent = f.port->take();
  // The line end is part of the expected text, so no colour reset may stand between the full stop
  // and it.
  EXPECT_NE(sent.find("Your screen is 64 columns by 20 rows.\r\n"), std::string::npos) << sent;
  EXPECT_EQ(sent.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace vinylorn::testing
