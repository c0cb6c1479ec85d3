// The sysop's console stream fed arbitrary bytes in arbitrary pieces: the
// cursor and the window stay on the screen whatever a screen file holds.
#include <cstdlib>

#include "platform/local_screen.h"
#include "tests/fuzz/fuzz_input.h"

using vinylorn::LocalScreen;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vinylorn::fuzzing::FuzzInput input(data, size);
  LocalScreen screen;
  // Both windows the door uses: rows 1-23 for a caller's screen, 1-25 for the sysop.
  if (input.byte() & 1) screen.setWindow(1, 23);
  for (std::string_view piece : input.chunks()) {
    screen.write(piece);
    const bool onScreen = screen.cursorRow() >= 1 && screen.cursorRow() <= LocalScreen::rows &&
                          screen.cursorColumn() >= 1 && screen.cursorColumn() <= LocalScreen::columns;
    if (!onScreen) std::abort();
  }
  for (int row = 1; row <= LocalScreen::rows; ++row)
    if (screen.rowText(row).size() != LocalScreen::columns) std::abort();
  return 0;
}
