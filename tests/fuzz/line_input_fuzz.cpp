// Line input on a Door over the test fakes, with the fuzz bytes as the
// caller's keys (from a code page 437 or a UTF-8 caller): replies of every
// length setting, echo on and off, flowing on into the next reply or not,
// read one after another until the keys are used up. The reply never outgrows its
// limit (the time-out's "-1" aside) and the cursor stays on the caller's
// screen.
#include <cstdlib>
#include <memory>
#include <string>

#include "core/failure.h"
#include "dropfiles/drop_file.h"
#include "platform/utf8_port.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/support/door_fixture.h"

using vinylorn::testing::DoorFixture;
using vinylorn::testing::FakePort;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vinylorn::fuzzing::FuzzInput input(data, size);
  const std::uint8_t caller = input.byte();
  DoorFixture fixture(caller & 1);
  vinylorn::Door& door = *fixture.door;
  FakePort* keys = fixture.port;
  if (caller & 2) {
    auto inner = std::make_unique<FakePort>();
    keys = inner.get();
    door.line().use(std::make_unique<vinylorn::Utf8Port>(std::move(inner)), true);
  }
  const std::uint8_t settings = input.byte();
  const int maximumLength = settings & 0x7f;  // 0: no limit
  const bool endAtMaximum = (settings >> 7) != 0;
  const std::uint8_t flags = input.byte();
  const bool echo = (flags & 1) != 0;
  const bool flowsOn = (flags & 2) != 0;
  keys->type(input.rest());
  std::string carried;
  try {
    // Each reply that finds no keys left waits out its time-out on the fake clock.
    for (int reply = 0; reply < 64 && !keys->input.empty(); ++reply) {
      door.LineInput({.maximumLength = maximumLength,
                      .timeOut = 180,
                      .echoForeground = 14,
                      .echoBackground = 1,
                      .endAtMaximum = endAtMaximum,
                      .echo = echo,
                      .typed = carried,
                      .flowsOn = flowsOn});
      carried = door.input().carriedWord();
      if (carried.size() > 80 || (!flowsOn && !carried.empty())) std::abort();
      // The time-out result "-1" is the one reply that may exceed a limit of 1.
      const bool timedOut = door.input().text() == "-1";
      if (maximumLength > 0 && !timedOut && door.input().text().size() > static_cast<std::size_t>(maximumLength))
        std::abort();
      if (door.input().text().size() > 21 * 80) std::abort();
      const vinylorn::CallerOutput& output = door.output();
      if (output.cursorRow() < 1 || output.cursorRow() > 25 || output.cursorColumn() < 1 || output.cursorColumn() > 80)
        std::abort();
    }
  } catch (const vinylorn::ProgramEnd&) {
    // A watchdog ended the call (the time limit on the fake clock).
  } catch (const vinylorn::Failure&) {
  } catch (const vinylorn::DropFileStop&) {
  }
  return 0;
}
