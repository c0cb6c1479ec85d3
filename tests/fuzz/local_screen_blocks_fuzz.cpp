// The sysop's console stream written in blocks of any size, with the fast
// paths of write, against the same bytes read one at a time: every cell,
// the cursor, the saved position, the attribute and a sequence begun must
// come out the same, after any block and at the end, whatever window and
// cursor the screen starts from. The bytes may be repeated, so that a small
// input makes screenfuls that later blocks scroll away, and between blocks
// the door's own drawing (its prompts and status rows) may come in.
#include <cstdlib>
#include <string>

#include "platform/local_screen.h"
#include "tests/fuzz/fuzz_input.h"

using vinylorn::LocalScreen;

namespace {

// The next number of a small generator, for block lengths and the changes
// the door makes between writes.
struct Generator {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  }
};

void both(LocalScreen& a, LocalScreen& b, auto&& change) {
  change(a);
  change(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vinylorn::fuzzing::FuzzInput input(data, size);
  const int top = 1 + input.byte() % LocalScreen::rows;
  const int bottom = top + input.byte() % (LocalScreen::rows - top + 1);
  const int row = 1 + input.byte() % LocalScreen::rows;
  const int column = 1 + input.byte() % LocalScreen::columns;
  const std::uint8_t attribute = input.byte();
  // Blocks up to 16, 256, 4096 or 65536 bytes long.
  const std::uint32_t longest = 16u << (4 * (input.byte() % 4));
  Generator generator{input.byte() + 1u};
  const int repeats = 1 + input.byte() % 64;

  LocalScreen fast;
  LocalScreen reference;
  both(fast, reference, [&](LocalScreen& s) {
    s.setWindow(top, bottom);
    s.setCursor(row, column);
    s.setAttribute(attribute);
  });
  // At most 16 KB in all, so that small blocks and the checks after them stay quick.
  std::string repeated;
  for (int i = 0; i < repeats && repeated.size() + input.rest().size() <= 16384; ++i) repeated += input.rest();
  if (repeated.empty()) repeated = input.rest();
  std::string_view rest = repeated;
  while (!rest.empty()) {
    const std::string_view block = rest.substr(0, 1 + generator.next() % longest);
    rest.remove_prefix(block.size());
    const auto fastBefore = fast.generation();
    const auto referenceBefore = reference.generation();
    fast.write(block);
    reference.writeEachByte(block);
    // A change must show in the generation; drawing what an earlier write
    // left undrawn may count once more.
    if (reference.generation() > referenceBefore && fast.generation() == fastBefore) std::abort();
    // Looking draws what a write left undrawn, so not after every block; and
    // what the door does between writes: the status rows' window and cursor.
    const std::uint32_t next = generator.next();
    if (rest.empty() || next % 4 == 0) {
      if (!(fast == reference) || fast.cells() != reference.cells()) std::abort();
    }
    switch (next / 4 % 16) {
      case 0:
        both(fast, reference, [](LocalScreen& s) { s.setWindow(1, 23); });
        break;
      case 1:
        both(fast, reference, [](LocalScreen& s) { s.setWindow(1, 25); });
        break;
      case 2: {
        const int r = 1 + static_cast<int>(generator.next() % LocalScreen::rows);
        const int c = 1 + static_cast<int>(generator.next() % LocalScreen::columns);
        both(fast, reference, [&](LocalScreen& s) { s.setCursor(r, c); });
        break;
      }
      case 3:
        both(fast, reference, [](LocalScreen& s) { s.print("Your choice : "); });
        break;
      case 4:
        both(fast, reference, [&](LocalScreen& s) { s.putCell(24, 1 + next % 80, 'S', 0x70); });
        break;
      case 5:
        both(fast, reference, [](LocalScreen& s) { s.newLine(); });
        break;
      case 6:
        both(fast, reference, [&](LocalScreen& s) { s.setAttribute(static_cast<std::uint8_t>(next >> 8)); });
        break;
      case 7:
        both(fast, reference, [](LocalScreen& s) { s.clearWindow(); });
        break;
      default:
        break;
    }
  }
  return 0;
}
