/*
 * Checks how escape sequences in console output are found, judged and turned into a PC text
 * attribute. sequenceAt starts at an ESC and reports how the sequence ended, where reading goes
 * on, and the attribute its renditions leave. Parameters splits the text between the bracket and
 * the final byte into numbers, and withRenditions applies such text to an attribute by itself.
 */
#include "platform/console_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vinylorn::console {
namespace {

using End = Sequence::End;

// Bytes with an ESC at `at`, and what reading the sequence there finds.
struct SequenceCase {
  const char* name;
  std::string bytes;
  std::size_t at;
  End end;
  // Index into the whole of bytes, not an offset from the ESC: in "ab\x1b[2Jcd" the sequence
  // covers 2 to 5, so next is 6. After a broken sequence it points at the byte that broke it,
  // which is kept as text.
  std::size_t next;
  std::string parameters;
  char final;
  // A sequence can be complete and still not run; it is then skipped up to next without effect.
  bool runs;
};

const SequenceCase sequenceCases[] = {
    {"a colour sequence", "\x1b[1;33;44mx", 0, End::Complete, 10, "1;33;44", 'm', true},
    {"a sequence after text", "ab\x1b[2Jcd", 2, End::Complete, 6, "2", 'J', true},
    {"no parameters", "\x1b[H", 0, End::Complete, 3, "", 'H', true},
    {"empty parameters", "\x1b[;;f", 0, End::Complete, 5, ";;", 'f', true},
    {"a private parameter is read but not run", "\x1b[?25l", 0, End::Complete, 6, "?25", 'l', false},
    {"an intermediate byte is read but not run", "\x1b[1 q", 0, End::Complete, 5, "1 ", 'q', false},
    {"32 parameter bytes run", "\x1b[" + std::string(32, '1') + "m", 0, End::Complete, 35, std::string(32, '1'), 'm',
     true},
    {"33 parameter bytes do not", "\x1b[" + std::string(33, '1') + "m", 0, End::Complete, 36, std::string(33, '1'), 'm',
     false},
    {"ESC without [ is dropped, the byte after it kept", "\x1bxb", 0, End::Broken, 1, "", 0, false},
    {"a control byte breaks the sequence off", "\x1b[1\rX", 0, End::Broken, 3, "", 0, false},
    {"an 8-bit byte breaks the sequence off", "\x1b[1\xDBX", 0, End::Broken, 3, "", 0, false},
    {"the bytes end after the ESC", "ab\x1b", 2, End::Unfinished, 0, "", 0, false},
    {"the bytes end among the parameters", "\x1b[1;3", 0, End::Unfinished, 0, "", 0, false},
};

TEST(ConsoleSequence, ReadsTheSequenceAtItsEscape) {
  for (const auto& c : sequenceCases) {
    SCOPED_TRACE(c.name);
    const Sequence sequence = sequenceAt(c.bytes, c.at);
    EXPECT_EQ(sequence.end, c.end);
    EXPECT_EQ(sequence.runs(), c.runs);
    // An unfinished sequence has no next position to compare, and a broken one no parameters or
    // final byte, so the table's values there are only fillers.
    if (c.end == End::Unfinished) continue;
    EXPECT_EQ(sequence.next, c.next);
    if (c.end != End::Complete) continue;
    EXPECT_EQ(sequence.parameters, c.parameters);
    EXPECT_EQ(sequence.final, c.final);
  }
}

// The attribute a colour sequence leaves, read in the same pass as the
// sequence, from the attribute before it.
struct RenditionCase {
  const char* name;
  std::string bytes;
  // The low three bits are the foreground, 0x08 is bright, the next three bits are the background
  // and 0x80 is blink.
  std::uint8_t before;
  std::uint8_t after;
};

// Colour numbers change order on the way: 33 becomes 6 and 44 becomes 1, so with bright the first
// case gives 0x10 + 0x08 + 0x06 = 0x1E. Reverse swaps only the three-bit colours: 0x9E has 6 on 1
// and becomes 1 on 6, with bright and blink in place, 0xE9.
const RenditionCase renditionCases[] = {
    {"bright yellow on blue", "\x1b[1;33;44m", 0x07, 0x1E},
    {"black on grey after a reset", "\x1b[0;30;47m", 0x1E, 0x70},
    {"no parameter resets", "\x1b[m", 0x9E, 0x07},
    {"an empty parameter resets, later ones still count", "\x1b[1;;5m", 0x1E, 0x87},
    {"reverse keeps bright and blink", "\x1b[7m", 0x9E, 0xE9},
    {"a foreground keeps the brightness", "\x1b[32m", 0x0C, 0x0A},
    {"unknown renditions change nothing", "\x1b[4;22;38;9999m", 0x1E, 0x1E},
    {"past sixteen parameters the rest are not read", "\x1b[;;;;;;;;;;;;;;;5;1m", 0x1E, 0x87},
};

TEST(ConsoleSequence, TakesTheAttributeThroughTheRenditions) {
  for (const auto& c : renditionCases) {
    SCOPED_TRACE(c.name);
    const Sequence sequence = sequenceAt(c.bytes, 0, c.before);
    ASSERT_TRUE(sequence.setsRendition());
    EXPECT_EQ(sequence.attribute, c.after);
    // Applying the parameters separately must agree with the attribute worked out during the scan.
    EXPECT_EQ(withRenditions(c.before, sequence.parameters), c.after);
  }
}

TEST(ConsoleSequence, ParametersTakeTheirFallbackWhenMissingOrEmpty) {
  const Parameters values("5;;7;99999");
  EXPECT_EQ(values.get(0, 1), 5);
  EXPECT_EQ(values.get(1, 1), 1);
  EXPECT_EQ(values.get(2, 1), 7);
  EXPECT_EQ(values.get(3, 1), maxParameterValue);
  EXPECT_EQ(values.get(4, 3), 3);
  EXPECT_EQ(Parameters("").get(0, 1), 1);
  // Past sixteen parameters the rest are not read.
  const Parameters many(";;;;;;;;;;;;;;;8;9");
  // Fifteen semicolons put the 8 at index 15, the last one kept; the 9 behind it is ignored and
  // the fallback returned.
  EXPECT_EQ(many.get(15, 1), 8);
  EXPECT_EQ(many.get(16, 1), 1);
}

}  // namespace
}  // namespace vinylorn::console
