/*
 * Feeds bytes to CallerKeys one at a time, each with a second of the day, and checks which keys
 * come out. A result of 0 means that the byte made no key, as inside an escape sequence. The
 * parser remembers unfinished sequences and characters between calls, so each case starts with a
 * new one.
 */
#include "door/caller_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/port.h"

namespace vinylorn {
namespace {

// Bytes arriving together at one second of the day.
struct Arrival {
  std::string bytes;
  // Arrivals without a time of their own share one second, so only their split into reads is
  // tested.
  std::int32_t second = 100;
};

struct KeysCase {
  const char* name;
  std::vector<Arrival> arrivals;
  std::string keys;  // the keys made, in order
};

// One parser takes all the arrivals, so a sequence may start in one and end in the next. The cast
// to unsigned char keeps bytes above 127 from turning negative.
std::string keysOf(const std::vector<Arrival>& arrivals) {
  CallerKeys parser;
  std::string keys;
  for (const Arrival& arrival : arrivals)
    for (char c : arrival.bytes)
      if (const int key = parser.take(static_cast<unsigned char>(c), arrival.second)) keys += static_cast<char>(key);
  return keys;
}

// A sequence may go on one second later, also from 86399 to 0 over midnight. Two seconds after a
// lone ESC, a typed [ or O is a key again. Control keys such as Enter end a broken sequence and
// still count.
TEST(CallerKeys, SequencesAreTakenWholeAndDelIsBackspace) {
  // Some literals are split for the compiler: \x1b followed directly by 1 would be read as one
  // longer hex escape.
  const KeysCase cases[] = {
      {"plain text", {{"Typo"}}, "Typo"},
      {"DEL is backspace", {{"ab\x7f"}}, "ab\b"},
      {"backspace stays", {{"a\b"}}, "a\b"},
      {"arrows",
       {{"1\x1b[A\x1b[B\x1b[C\x1b[D"
         "2"}},
       "12"},
      {"application cursor keys",
       {{"\x1bOA\x1bOD"
         "x"}},
       "x"},
      {"delete, insert, page keys",
       {{"\x1b[3~\x1b[2~\x1b[5~\x1b[6~"
         "x"}},
       "x"},
      {"home and end, every dialect",
       {{"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[7~\x1b[8~\x1bOH\x1bOF"
         "x"}},
       "x"},
      {"F1 to F4 as VT100 and xterm",
       {{"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[11~\x1b[24~"
         "x"}},
       "x"},
      {"F1 on the Linux console",
       {{"\x1b[[A\x1b[[E"
         "x"}},
       "x"},
      {"modified keys",
       {{"\x1b[1;5D\x1b[3;2~\x1bO2P\x1b[1;2P"
         "x"}},
       "x"},
      {"a late cursor position report",
       {{"\x1b[12;40R"
         "x"}},
       "x"},
      {"split across reads", {{"a\x1b"}, {"["}, {"3"}, {"~b"}}, "ab"},
      {"split over a second", {{"a\x1b["}, {"D", 101}}, "a"},
      {"split over midnight", {{"\x1b[1", 86399}, {"~x", 0}}, "x"},
      {"lone ESC then a key",
       {{"\x1bx\x1b"
         "1"}},
       "x1"},
      {"ESC ESC starts again", {{"\x1b\x1b[Dx"}}, "x"},
      {"Alt-Backspace", {{"a\x1b\x7f"}}, "a\b"},
      {"Enter ends a broken sequence and stays Enter", {{"\x1b\r\x1b[\r\x1b[12\r\x1bO\r"}}, "\r\r\r\r"},
      {"DEL ends a broken sequence and stays backspace", {{"\x1b[1\x7f"}}, "\b"},
      {"a letter above 127 ends one", {{"\x1b[\x82"}}, "\x82"},
      {"[ typed by hand after a lone ESC", {{"\x1b", 100}, {"[D", 102}}, "[D"},
      {"O typed by hand after a lone ESC", {{"\x1b", 100}, {"Ok", 103}}, "Ok"},
  };
  for (const KeysCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(keysOf(c.arrivals), c.keys);
  }
}

// A byte 0x82 on its own gives no key here, while without readUtf8 it passes as a letter. A
// character cut off by another byte is dropped, and that byte is read afresh: C3 C3 A9 gives one
// letter, 0x82.
TEST(CallerKeys, Utf8FromTheLineIsReadAsCp437Letters) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"two-byte letter", "\xC3\xA9", {0x82}},
      {"three-byte block", "\xE2\x96\x88", {0xDB}},
      {"no code page 437 form", "\xE2\x82\xAC", {keyWithoutCp437Form}},
      {"a lone code page 437 byte makes no key", "\x82x", {'x'}},
      {"a cut-off character, then Enter", "\xC3\r", {'\r'}},
      {"a cut-off character, then another", "\xC3\xC3\xA9", {0x82}},
      {"ESC inside a character", "\xC3\x1b[Dz", {'z'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallerKeys parser;
    parser.readUtf8(true);
    std::vector<int> keys;
    for (char byte : c.bytes)
      if (const int key = parser.take(static_cast<unsigned char>(byte), 7)) keys.push_back(key);
    EXPECT_EQ(keys, c.keys);
  }
}

// Without the reset, ESC [ D would be taken whole as an arrow key and the D would be lost.
TEST(CallerKeys, ResetForgetsASequenceInProgress) {
  CallerKeys parser;
  parser.take(27, 5);
  parser.take('[', 5);
  parser.reset();
  EXPECT_EQ(parser.take('D', 5), 'D');
}

TEST(CallerKeys, AKeyWithoutCp437FormEndsASequenceAndPassesThrough) {
  CallerKeys parser;
  EXPECT_EQ(parser.take(27, 5), 0);
  EXPECT_EQ(parser.take('[', 5), 0);
  // The marker ends the open sequence, so the D after it is a letter and not the end of an arrow
  // key.
  EXPECT_EQ(parser.take(keyWithoutCp437Form, 5), keyWithoutCp437Form);
  EXPECT_EQ(parser.take('D', 5), 'D');
}

// A terminal's answer to the door's cursor request is told from keys: only
// a CSI sequence with parameters that ends in R.
TEST(CallerKeys, ACursorPositionReportIsToldApart) {
  const struct {
    const char* bytes;
    bool reported;
  } cases[] = {{"\x1b[24;1R", true}, {"\x1b[1;1R", true}, {"\x1bOR", false},  // F3
               {"\x1b[A", false},    {"R", false},        {"\x1b[R", false}, {"\x1b[[R", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    CallerKeys parser;
    for (const char* byte = c.bytes; *byte; ++byte) parser.take(static_cast<unsigned char>(*byte), 100);
    EXPECT_EQ(parser.positionReported(), c.reported);
    // The report is known only until the next byte, so it has to be asked for right after the R.
    parser.take('x', 100);
    EXPECT_FALSE(parser.positionReported()) << "still reported after the next byte";
  }
}

}  // namespace
}  // namespace vinylorn
