// What reaches the node monitor's parsers from outside: the byte stream of a
// monitor's connection, split at any byte, and a status file in the monitor
// folder. Messages never exceed their limit, a broken stream stays broken,
// and a screen that decodes leaves the cursor on the screen.
#include <cstdlib>
#include <string>

#include "nodelink/monitor_folder.h"
#include "nodelink/monitor_protocol.h"
#include "platform/local_screen.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vinylorn::fuzzing::FuzzInput input(data, size);
  const std::string whole(input.rest());
  if (auto status = vinylorn::parseNodeStatus(whole); status && status->callerName.find('\n') != std::string::npos)
    std::abort();

  vinylorn::wire::MessageReader reader;
  vinylorn::LocalScreen screen;
  for (std::string_view piece : input.chunks()) {
    reader.feed(piece);
    while (auto message = reader.next()) {
      if (message->payload.size() > vinylorn::wire::largestPayload) std::abort();
      if (vinylorn::wire::decodeScreen(message->payload, screen) &&
          (screen.cursorRow() < 1 || screen.cursorRow() > 25 || screen.cursorColumn() < 1 ||
           screen.cursorColumn() > 80))
        std::abort();
      vinylorn::wire::isKeyPayload(message->payload);
    }
    if (reader.broken() && reader.next()) std::abort();
  }
  return 0;
}
