// Colour-code text from anywhere a caller can put it (comments, titles):
// any bytes, any colours, both modes. The plain copy never holds an escape
// the text did not bring.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "door/colour_codes.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vinylorn::fuzzing::FuzzInput input(data, size);
  // Colour numbers outside the palette too: the callers pass what they hold.
  const int foreground = static_cast<std::int8_t>(input.byte());
  const int background = static_cast<std::int8_t>(input.byte());
  const std::uint8_t flags = input.byte();
  const bool blink = flags & 1;
  const bool colourMode = flags & 2;
  const std::string_view text = input.rest();

  vinylorn::ColourCopies copies = vinylorn::transformColourCodes(
      vinylorn::baseCopies(text, foreground, background, blink, colourMode), foreground, background, blink, colourMode);
  const auto escapes = [](std::string_view bytes) { return std::count(bytes.begin(), bytes.end(), '\x1b'); };
  if (escapes(copies.plain) > escapes(text)) std::abort();
  if (copies.plain.size() > text.size()) std::abort();
  (void)vinylorn::putBlink(copies.coloured, foreground);
  return 0;
}
