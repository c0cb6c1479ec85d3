/*
 * Drives LineInput with typed bytes and checks what comes of them: the text kept, the bytes sent
 * to the caller and the rows of the local screen. Where timing does not matter, the whole reply is
 * queued first and one entry then reads until something ends it, such as Enter, a full length or a
 * time-out. Tests about time use the fake clock, whose onAdvance hook runs as seconds pass and can
 * type more. A time-out shows as the text -1, the end of the call as a ProgramEnd exception.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/failure.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/utf8_port.h"
#include "tests/support/door_fixture.h"
#include "tests/support/door_inner_steps.h"

namespace vinylorn {
namespace {

using testing::DoorFixture;

// The colours are fixed, 10 for the entry and 11 for the prompt, so the escape sequences expected
// below can be spelled out. With the defaults a reply has no time-out of its own and does not end
// at its maximum.
void readEntry(DoorFixture& f, int maximumLength, std::int32_t timeOut = 0, bool endAtMaximum = false,
               std::string_view prompt = "", bool echo = true) {
  f.door->LineInput({.maximumLength = maximumLength,
                     .timeOut = timeOut,
                     .echoForeground = 10,
                     .endAtMaximum = endAtMaximum,
                     .prompt = prompt,
                     .promptForeground = 11,
                     .echo = echo});
}

std::size_t count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

struct TypingCase {
  const char* name;
  int maximumLength;
  int endAtMaximum;
  std::string typed;
  std::string result;
  std::size_t beeps;
  // What stays unread in the port after the ending key, ready for the next reply.
  std::string leftOver;
};

// Cursor and function keys as terminals send them.
const std::string left = "\x1b[D", del = "\x1b[3~", home = "\x1b[H", f1 = "\x1bOP", pageUp = "\x1b[5~";

TEST(LineInput, WhatTheEntryKeeps) {
  // Some literals are split so that a hex escape does not swallow the letter after it: \x1b
  // followed by b would read as one number. The case with a NUL gives its length, 7, because the
  // string would otherwise stop after the a. In the five-character case f and g are refused with a
  // beep each, and Enter still ends the entry.
  const TypingCase cases[] = {
      {"one key ends by itself", 1, 1, "yz", "y", 0, "z"},
      {"maximum reached ends", 3, 1, "abcd", "abc", 0, "d"},
      {"full entry beeps", 5, 0, "abcdefg\r", "abcde", 2, ""},
      {"no limit", 0, 0, "hello there\rx", "hello there", 0, "x"},
      {"backspace", 0, 0, "abc\b\bd\r", "ad", 0, ""},
      {"backspace on empty", 0, 0, "\b\bx\r", "x", 0, ""},
      {"DEL is backspace, above 127 refused", 0, 0,
       std::string("ac\x7f\xe9\xff"
                   "b\r"),
       "ab", 0, ""},
      {"DEL on empty", 0, 0, "\x7f\x7fx\r", "x", 0, ""},
      {"NUL and controls ignored", 0, 0,
       std::string("a\0\x01\t\x1b"
                   "b\r",
                   7),
       "ab", 0, ""},
      {"refused character leaves room", 2, 0,
       "a\x80"
       "b\r",
       "ab", 0, ""},
      {"cursor and function keys type nothing", 0, 0, left + del + home + f1 + pageUp + "\r", "", 0, ""},
      {"nor amid a number", 9, 1, "12" + left + del + home + "\r", "12", 0, ""},
      {"a one-key reply waits past them", 1, 1, left + pageUp + "nx", "n", 0, "x"},
      {"a full entry is not ended by them", 3, 1, "ab" + del + f1 + "cd", "abc", 0, "d"},
  };
  for (const TypingCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.port->type(c.typed);
    readEntry(f, c.maximumLength, 0, c.endAtMaximum);
    EXPECT_EQ(f.door->input().text(), c.result);
    EXPECT_EQ(count(f.port->sent, "\a"), c.beeps);
    EXPECT_EQ(std::string(f.port->input.begin(), f.port->input.end()), c.leftOver);
    EXPECT_TRUE(f.port->sent.ends_with("\r\n"));
  }
}

TEST(LineInput, EchoAndBackspaceOnTheCallersScreen) {
  DoorFixture f;
  f.port->type("ab\b\r");
  f.door->LineInput({.echoForeground = 14,
                     .echoBackground = 1,
                     .prompt = "[^Q^]? ",
                     .promptForeground = 11,
                     .promptRow = 4,
                     .promptColumn = 2,
                     .echo = true});
  // The carets switch the highlight colour and take no column, so the prompt fills columns 2 to 6
  // and the entry starts at column 7. Each typed character is sent with its own cursor position
  // and colour; the backspace goes out as back, blank, back.
  EXPECT_EQ(f.port->sent,
            "\x1b[4;2f\x1b[1;36;40m[\x1b[0m\x1b[1;31;40mQ\x1b[0m\x1b[1;36;40m]? \x1b[0m"
            "\x1b[4;7f\x1b[1;33;44ma\x1b[0m\x1b[4;8f\x1b[1;33;44mb\x1b[0m\b \b\r\n");
  EXPECT_EQ(f.door->input().text(), "a");
  EXPECT_EQ(f.door->screen().rowText(4).substr(0, 9), " [Q]? a  ");
}

TEST(LineInput, DelErasesOnTheCallersScreenAsBackspaceDoes) {
  DoorFixture f;
  f.port->type("Typo\x7f\x7fxy\r");
  readEntry(f, 0);
  EXPECT_EQ(f.door->input().text(), "Tyxy");
  EXPECT_EQ(f.door->screen().rowText(1).substr(0, 5), "Tyxy ");
  EXPECT_NE(f.port->sent.find("\b \b\b \b"), std::string::npos);
}

TEST(LineInput, ASequenceSplitAcrossReadsIsStillOneKey) {
  DoorFixture f;
  // The sequence for Delete stops after two bytes, and the rest comes a second later. The entry
  // has to remember the beginning over that wait; read apart, 3 and ~ would be taken as typed
  // text.
  f.port->type("7\x1b[");
  int seconds = 0;
  f.clock.onAdvance = [&] {
    if (++seconds == 1) f.port->type("3~\r");
  };
  readEntry(f, 0);
  EXPECT_EQ(f.door->input().text(), "7");

  // Its rest purged with the input, the next reply starts afresh.
  f.port->type("\x1b[");
  // Mode 1 empties the port's input. Had the two bytes stayed, the D would complete a cursor-left
  // key and the second reply would be empty.
  f.door->FlushInput(1);
  f.port->type("D\r");
  readEntry(f, 0);
  EXPECT_EQ(f.door->input().text(), "D");
}

// A caller whose terminal speaks UTF-8: what is typed and what is shown
// pass through the door's own translation.
struct Utf8Caller {
  Utf8Caller() {
    auto inner = std::make_unique<testing::FakePort>();
    // The raw pointer is taken before ownership moves into the UTF-8 port. It lets a test type and
    // inspect bytes on the outer side of the translation, and holds as long as the door keeps that
    // port in use.
    line = inner.get();
    f.door->line().use(std::make_unique<Utf8Port>(std::move(inner)), true);
  }
  DoorFixture f;
  testing::FakePort* line;
};

TEST(LineInput, AUtf8CallerTypesCp437LettersAndSigns) {
  // Results are in code page 437: é becomes 0x82 and Ü 0x9A. The note and the inverse bullet stand
  // for 0x0D and 0x08 there, the codes of Enter and Backspace, so they are refused with a beep
  // instead of acting. In the invalid case the six bytes C0 AF ED A0 80 FF give six beeps.
  const struct {
    const char* name;
    std::string typed;
    std::string result;
    std::size_t beeps;
  } cases[] = {
      {"accented letters", "Caf\u00E9 \u00DCber\r",
       "Caf\x82 \x9A"
       "ber",
       0},
      {"signs and blocks", "\u00B1\u2588\u00BD\r", "\xF1\xDB\xAB", 0},
      {"the glyphs of Enter and Backspace do not act", "a\u266Ab\u25D8c\r", "abc", 2},
      {"no CP437 form", "\u20ACuro\U0001F3B5\r", "uro", 2},
      {"no UTF-8", "x\xC0\xAF\xED\xA0\x80y\xFF\r", "xy", 6},
      {"DEL and cursor keys", "Typo\x7f\x7fxy\x1b[D\r", "Tyxy", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Caller caller;
    caller.line->type(c.typed);
    readEntry(caller.f, 30);
    EXPECT_EQ(caller.f.door->input().text(), c.result);
    EXPECT_EQ(count(caller.line->sent, "\a"), c.beeps);
  }
}

// A caller's terminal that sends UTF-8 without the door being told (behind a
// board that passes keys on as they come) still types code page 437 letters;
// other bytes above 127 stay refused.
TEST(LineInput, AnyCallerTypesCp437LettersInUtf8) {
  // Invalid bytes are dropped silently here, where a declared UTF-8 caller hears a beep for each.
  // In the last case C3 calls for a continuation byte; b is not one, so C3 is dropped and b is
  // kept, and Enter likewise survives after E2 96.
  const struct {
    const char* name;
    std::string typed;
    std::string result;
    std::size_t beeps;
  } cases[] = {
      {"accented letters", "Caf\u00E9 \u00DCber\r",
       "Caf\x82 \x9A"
       "ber",
       0},
      {"signs and blocks", "\u00B1\u2588\u00BD\r", "\xF1\xDB\xAB", 0},
      {"the glyphs of Enter and Backspace do not act", "a\u266Ab\u25D8c\r", "abc", 2},
      {"no CP437 form", "\u20ACuro\r", "uro", 1},
      {"no UTF-8: overlong, surrogate, stray bytes", "x\xC0\xAF\xED\xA0\x80y\xFF\x82\r", "xy", 0},
      {"a cut-off character leaves the key after it",
       "a\xC3"
       "b\xE2\x96\r",
       "ab", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    f.port->type(c.typed);
    readEntry(f, 30);
    EXPECT_EQ(f.door->input().text(), c.result);
    EXPECT_EQ(count(f.port->sent, "\a"), c.beeps);
  }
}

TEST(LineInput, AUtf8CallerSeesTheLettersEchoedAsTyped) {
  Utf8Caller caller;
  caller.line->type("Mot\u00F6rhead\r");
  readEntry(caller.f, 30);
  EXPECT_EQ(caller.f.door->input().text(), "Mot\x94rhead");
  EXPECT_NE(caller.line->sent.find("\u00F6"), std::string::npos);
  EXPECT_EQ(caller.f.door->screen().rowText(1).substr(0, 9), "Mot\x94rhead");
}

// A flowing entry ends at its full row and hands the word being typed to the
// next entry, which starts with it shown and held.
TEST(LineInput, AFlowingEntryCarriesTheLastWordToTheNextLine) {
  DoorFixture f;
  // The prompt takes 3 columns, the 70 letters and the blank reach column 74, and seven fills 75
  // to 79. There the row is full, so the entry ends with 71 characters and hands on five, before
  // its maximum of 79 is reached.
  const std::string words = std::string(70, 'a') + " seventy";
  f.port->type(words + " nine\r");
  f.door->LineInput({.maximumLength = 79,
                     .echoForeground = 10,
                     .endAtMaximum = true,
                     .prompt = " 1:",
                     .echo = true,
                     .flowsOn = true});
  EXPECT_EQ(f.door->input().text(), std::string(70, 'a') + " ");
  EXPECT_EQ(f.door->input().carriedWord(), "seven");
  EXPECT_EQ(trimRight(f.door->screen().rowText(1)), " 1:" + std::string(70, 'a'));

  // Copied out first, because the next entry sets the carried word anew, here to empty.
  const std::string carried = f.door->input().carriedWord();
  f.door->LineInput({.maximumLength = 79,
                     .echoForeground = 10,
                     .endAtMaximum = true,
                     .prompt = " 2:",
                     .echo = true,
                     .typed = carried,
                     .flowsOn = true});
  EXPECT_EQ(f.door->input().text(), "seventy nine");
  EXPECT_EQ(f.door->input().carriedWord(), "");
  EXPECT_EQ(trimRight(f.door->screen().rowText(2)), " 2:seventy nine");

  // Text to start with that fills the entry ends it at once, cut to its length.
  DoorFixture filled;
  filled.port->type("z");
  filled.door->LineInput({.maximumLength = 5, .endAtMaximum = true, .echo = true, .typed = "abcdefgh"});
  EXPECT_EQ(filled.door->input().text(), "abcde");
  EXPECT_EQ(filled.port->input.size(), 1u);

  // A row without a word before the one being typed has nothing to leave
  // behind: it wraps as any entry does.
  for (const std::string& row : {std::string(79, 'f'), "  " + std::string(77, 'f')}) {
    DoorFixture unbroken;
    unbroken.port->type(row);
    unbroken.door->LineInput(
        {.maximumLength = 79, .endAtMaximum = true, .prompt = " 5:", .echo = true, .flowsOn = true});
    EXPECT_EQ(unbroken.door->input().text(), row);
    EXPECT_EQ(unbroken.door->input().carriedWord(), "");
  }
}

TEST(LineInput, EchoOffShowsNothingTyped) {
  DoorFixture f;
  f.port->type("secret\r");
  readEntry(f, 0, 0, 0, "", 0);
  EXPECT_EQ(f.door->input().text(), "secret");
  EXPECT_EQ(f.port->sent.find("secret"), std::string::npos);

  // Nor does a prompt that ends at the right edge make the entry wrap into view.
  DoorFixture edge;
  edge.port->type("my secret\r");
  // The prompt covers columns 76 to 80, which leaves no room on its row for the reply.
  edge.door->LineInput({.echoForeground = 10, .prompt = "Pwd: ", .promptForeground = 11, .promptColumn = 76});
  EXPECT_EQ(edge.door->input().text(), "my secret");
  EXPECT_EQ(edge.port->sent.find("ecret"), std::string::npos);
}

TEST(LineInput, FossilDropsTheCallersAsteriskOnly) {
  for (bool fossil : {false, true}) {
    DoorFixture f;
    DoorInnerSteps::useStartUp(*f.door, {.useFossil = fossil});
    f.port->type("a*b\r");
    readEntry(f, 0);
    EXPECT_EQ(f.door->input().text(), fossil ? "ab" : "a*b") << fossil;
  }
  DoorFixture local;
  DoorInnerSteps::useStartUp(*local.door, {.useFossil = true});
  // The same option is set here, yet the asterisk is kept because it comes from the local keyboard
  // and not from the port.
  local.console.press("*");
  local.console.press("\r");
  readEntry(local, 0);
  EXPECT_EQ(local.door->input().text(), "*");
}

TEST(LineInput, WordWrapMovesThePartialWordAndKeepsTheWholeText) {
  DoorFixture f;
  // The 70 letters and a blank take columns 1 to 71, so bcdefghi fills 72 to 79. At that point
  // those eight move to row 2 and jkl follows them there; the text itself gains no break.
  const std::string typed = std::string(70, 'a') + " bcdefghijkl";
  f.port->type(typed + "\r");
  readEntry(f, 0);
  EXPECT_EQ(f.door->input().text(), typed);
  EXPECT_EQ(f.door->screen().rowText(1), std::string(70, 'a') + std::string(10, ' '));
  EXPECT_EQ(f.door->screen().rowText(2).substr(0, 12), "bcdefghijkl ");
  // The partial word is blanked where it stood, then printed on the next line.
  EXPECT_NE(f.port->sent.find("\x1b[1;72f\x1b[1;32;40m        \x1b[0m\r\n"
                              "\x1b[2;1f\x1b[1;32;40mbcdefghi\x1b[0m"),
            std::string::npos);
  EXPECT_EQ(f.door->output().cursorRow(), 3);
}

TEST(LineInput, BackspaceBringsTheWrappedLineBack) {
  struct Case {
    const char* prompt;
    int lineEnd;  // the column after the wrapped line's blank
  } cases[] = {{"", 72}, {"Say: ", 67}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    DoorFixture f;
    // An empty prompt gives 70 letters, a blank at column 71 and a word of 8; the other starts the
    // entry at column 6 and gives 60 letters, a blank at 66 and a word of 13. In both the word
    // reaches column 79 and moves down, and erasing it whole brings the cursor back to lineEnd on
    // row 1.
    const int start = 1 + static_cast<int>(std::string_view(c.prompt).size());
    const std::string line(static_cast<std::size_t>(c.lineEnd - start - 1), 'a');
    const std::string word(static_cast<std::size_t>(80 - c.lineEnd), 'w');  // ends on column 79
    f.port->type(line + " " + word + std::string(word.size(), '\b') + "X\r");
    readEntry(f, 0, 0, 0, c.prompt);
    EXPECT_EQ(f.door->input().text(), line + " X");
    const std::string column = std::to_string(c.lineEnd);
    EXPECT_NE(
        f.port->sent.find("\x1b[1;" + column + "f\x1b[1;37;40m\x1b[0m\x1b[1;" + column + "f\x1b[1;32;40mX\x1b[0m"),
        std::string::npos);
    // The substring index counts from 0, so lineEnd - 2 is the wrapped line's blank. The X follows
    // it, and the column after must be clear of the old word.
    EXPECT_EQ(f.door->screen().rowText(1).substr(static_cast<std::size_t>(c.lineEnd - 2), 3), " X ");
  }
}

TEST(LineInput, EndlessTypingStaysBounded) {
  struct Case {
    const char* name;
    std::string unit;
  } cases[] = {{"one long word", "a"}, {"many words", "abcd "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    std::string typed;
    while (typed.size() < 20000) typed += c.unit;
    f.port->type(typed + "\r");
    readEntry(f, 0);
    const std::string& result = f.door->input().text();
    // Of the 20000 characters typed, more than 1400 and at most 1680 are kept. They must be an
    // unbroken beginning of the input, and the excess is answered with beeps.
    EXPECT_LE(result.size(), 21u * 80u);
    EXPECT_GT(result.size(), 20u * 70u);
    EXPECT_EQ(result, typed.substr(0, result.size()));
    EXPECT_GT(count(f.port->sent, "\a"), 1000u);
  }
}

TEST(LineInput, TimeOutEvenWhileTyping) {
  struct Case {
    int hour, minute, second;
    // A negative time-out runs as long as a positive one and also counts across midnight: -60 from
    // 23:59:30 ends at 00:00:31, 61 seconds on. 180 from 13:45:10 ends at 13:48:11, the first
    // second beyond the limit.
    std::int32_t timeOut;
    int endHour, endMinute, endSecond;
  } cases[] = {{13, 45, 10, 180, 13, 48, 11}, {23, 59, 30, -60, 0, 0, 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeOut);
    DoorFixture f;
    f.clock.setTime(c.hour, c.minute, c.second);
    f.door->caller.doorStartMinute = static_cast<std::int16_t>(c.hour * 60 + c.minute);
    f.clock.onAdvance = [&] { f.port->type("a"); };
    readEntry(f, 0, c.timeOut);
    EXPECT_EQ(f.door->input().text(), "-1");
    ClockReading now = f.clock.now();
    EXPECT_EQ(now.hour * 3600 + now.minute * 60 + now.second, c.endHour * 3600 + c.endMinute * 60 + c.endSecond);
    EXPECT_FALSE(f.port->sent.ends_with("\r\n"));
  }
}

TEST(LineInput, AnIdlePassWaitsForInputInsteadOfSpinning) {
  DoorFixture f;
  readEntry(f, 0, 10);
  EXPECT_EQ(f.door->input().text(), "-1");
  // The fake clock counts the seconds passed, not the sleeps: a time-out of 10 ends in the
  // eleventh second.
  EXPECT_EQ(f.clock.waits, 11);

  DoorFixture busy;
  // The two NULs add nothing to the text, yet must not be taken for an idle pass, or the clock
  // would move.
  busy.port->type(std::string("ab\0\0c\r", 6));
  readEntry(busy, 0, 10);
  EXPECT_EQ(busy.door->input().text(), "abc");
  EXPECT_EQ(busy.clock.waits, 0);

  DoorFixture later;
  int seconds = 0;
  later.clock.onAdvance = [&] {
    if (++seconds == 5) later.port->type("ok\r");
  };
  readEntry(later, 0);
  EXPECT_EQ(later.door->input().text(), "ok");
  EXPECT_EQ(later.clock.waits, 5);
}

std::string timeOfDay(int second) {
  std::string text;
  for (int part : {second / 3600, second / 60 % 60, second % 60})
    text += (text.empty() ? "" : ":") + twoDigitText(part);
  return text;
}

// With no key coming, the wait sleeps until the next second at which the
// loop acts, and each of those still comes at its second: the status rows
// at each half minute, the time limit the second after the rows' minute
// reaches it, each second of the idle refresh windows, the idle limit, the
// reply's time-out, and every second for a carrier only a look can see.
TEST(LineInput, AWaitWithNothingDueSleepsToTheNextThingDue) {
  // The second case idles from 13:45:10. Its window from 13:46:00 to 13:46:05 is seconds 50 to 55
  // and gives six refreshes; the third case adds seconds 110 to 115 and so has twelve. There the
  // half minutes from 13:45:30 to 13:50:00 draw the rows ten times, and the call ends at 13:50:11,
  // second 301.
  struct Case {
    const char* name;
    int hour, minute, second;
    std::int32_t timeOut;
    // Counted from the door's start minute: with 2 minutes from 13:46, the rows are drawn at
    // 13:47:00 and the call ends at 13:47:01.
    int minutesLeft;
    bool serialLine;
    std::vector<std::string> woken;
    std::size_t statusDrawn;
    int refreshes;
    bool ends;
  } cases[] = {
      {"a time-out before the half minute", 13, 45, 10, 10, 60, false, {"13:45:21"}, 0, 0, false},
      {"half minutes, a refresh window and the time-out",
       13,
       45,
       10,
       100,
       60,
       false,
       {"13:45:30", "13:46:00", "13:46:01", "13:46:02", "13:46:03", "13:46:04", "13:46:05", "13:46:30", "13:46:51"},
       3,
       6,
       false},
      {"both refresh windows and the idle limit",
       13,
       45,
       10,
       0,
       60,
       false,
       {"13:45:30", "13:46:00", "13:46:01", "13:46:02", "13:46:03", "13:46:04", "13:46:05",
        "13:46:30", "13:47:00", "13:47:01", "13:47:02", "13:47:03", "13:47:04", "13:47:05",
        "13:47:30", "13:48:00", "13:48:30", "13:49:00", "13:49:30", "13:50:00", "13:50:11"},
       10,
       12,
       true},
      {"the time limit", 13, 46, 40, 0, 2, false, {"13:47:00", "13:47:01"}, 1, 0, true},
      {"across midnight", 23, 59, 50, -20, 60, false, {"00:00:00", "00:00:11"}, 1, 0, false},
      {"a serial line's carrier",
       13,
       45,
       10,
       4,
       60,
       true,
       {"13:45:11", "13:45:12", "13:45:13", "13:45:14", "13:45:15"},
       0,
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorFixture f;
    DoorInnerSteps::useStartUp(*f.door, {.localRun = true});  // the exit then needs no drop file
    f.clock.setTime(c.hour, c.minute, c.second);
    f.door->caller.doorStartMinute = static_cast<std::int16_t>(c.hour * 60 + c.minute);
    f.door->caller.minutesLeftOnEntry = static_cast<std::int16_t>(c.minutesLeft);
    f.door->caller.minutesLeft = static_cast<std::int16_t>(c.minutesLeft);
    f.port->serialLine = c.serialLine;
    bool ended = false;
    try {
      readEntry(f, 0, c.timeOut);
    } catch (const ProgramEnd&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.ends);
    std::vector<std::string> woken;
    for (int second : f.clock.wokenAt) woken.push_back(timeOfDay(second));
    EXPECT_EQ(woken, c.woken);
    // Drawing the status rows also publishes to the monitors, so the number of publications tells
    // how often the rows were drawn.
    EXPECT_EQ(f.monitors.published.size(), c.statusDrawn);
    EXPECT_EQ(f.port->refreshes, c.refreshes);
  }
}

// A monitor that is behind is dropped at its stall bound, not at the next
// half minute: the wait wakes for it as for anything else due.
TEST(LineInput, AWaitWakesWhenAMonitorReachesTheStallBound) {
  DoorFixture f;
  DoorInnerSteps::useStartUp(*f.door, {.localRun = true});
  f.clock.setTime(13, 45, 10);
  f.door->caller.doorStartMinute = 13 * 60 + 45;
  f.door->caller.minutesLeftOnEntry = 60;
  f.door->caller.minutesLeft = 60;
  // The fake goes on reporting a stall bound four seconds away, so the wait wakes after 4 and 8
  // seconds, and then at second 11 for the time-out.
  f.monitors.stallBoundIn = 4;
  readEntry(f, 0, 10);
  std::vector<std::string> woken;
  for (int second : f.clock.wokenAt) woken.push_back(timeOfDay(second));
  EXPECT_EQ(woken, (std::vector<std::string>{"13:45:14", "13:45:18", "13:45:21"}));
}

TEST(LineInput, AReplyThatTimedOutLeavesTheIdleTimeRunning) {
  DoorFixture f;
  DoorInnerSteps::useStartUp(*f.door, {.localRun = true});  // the exit then needs no drop file
  readEntry(f, 1, 180, 1);
  EXPECT_EQ(f.door->input().text(), "-1");
  // The first reply times out at second 181 without resetting the idle count. The second would run
  // to 362, but five idle minutes are reached first and the call ends at second 301.
  EXPECT_THROW(readEntry(f, 1, 180, 1), ProgramEnd);
  EXPECT_NE(f.port->sent.find("Keyboard timeout after 5.0 minutes . . ."), std::string::npos);
  EXPECT_EQ(f.clock.waits, 301);

  // A reply that ended normally starts the count afresh.
  DoorFixture typed;
  typed.port->type("x");
  readEntry(typed, 1, 180, 1);
  // Counted from the x, these 250 seconds and 181 more would pass the five-minute limit and end
  // the call; the second reply ends by its own time-out instead.
  typed.clock.advance(250);
  readEntry(typed, 1, 180, 1);
  EXPECT_EQ(typed.door->input().text(), "-1");
}

TEST(LineInput, EveryKeyTheCallerSendsIsActivity) {
  for (const char* key : {"\b", "\x7f", "\x1b[D", "\x1bOP", "\x01"}) {
    SCOPED_TRACE(key);
    DoorFixture f;
    DoorInnerSteps::useStartUp(*f.door, {.localRun = true});
    int seconds = 0;
    f.clock.onAdvance = [&] {
      // The key comes every 200 seconds, inside the five-minute idle limit, and Enter comes at
      // second 1000. None of these keys leaves text, so the call survives purely because they
      // arrive.
      if (++seconds % 200 == 0) f.port->type(seconds < 1000 ? key : "\r");
    };
    readEntry(f, 80);
    EXPECT_EQ(f.door->input().text(), "");
    EXPECT_EQ(f.clock.waits, 1000);
  }
}

TEST(LineInput, KeepLineOpenSkipsTheClosingNewLineOnce) {
  DoorFixture f;
  f.door->input().keepOpen();
  // Both replies are queued at once. The first uses up the request to keep the line open, so the
  // second closes as usual.
  f.port->type("x\ry\r");
  readEntry(f, 0);
  EXPECT_FALSE(f.door->input().keepsOpen());
  EXPECT_FALSE(f.port->take().ends_with("\r\n"));
  readEntry(f, 0);
  EXPECT_TRUE(f.port->take().ends_with("\r\n"));
}

TEST(LineInput, LocalKeysTypeAndReachTheSysopKeys) {
  DoorFixture f;
  f.console.press("h");
  // The cursor-up key acts amid the typing: it moves the time adjustment by -5 and adds nothing to
  // the text.
  f.console.pressExtended(scan::up);
  f.console.press("i");
  f.console.press("\r");
  readEntry(f, 0);
  EXPECT_EQ(f.door->input().text(), "hi");
  EXPECT_EQ(f.door->caller.sysopTimeAdjust, -5);
}

TEST(LineInput, EscapeInChatEndsTheLineAtOnce) {
  DoorFixture f;
  f.door->sysop().chat(true);
  f.port->type("abc");
  f.console.press("\x1b");
  readEntry(f, 0);
  // The reply is the escape character alone; the abc from the caller is not in it, and no Enter is
  // needed.
  EXPECT_EQ(f.door->input().text(), f.door->output().escapeChar());
  EXPECT_FALSE(f.port->sent.ends_with("\r\n"));
}

TEST(LineInput, LocalModeReadsOnlyTheKeyboard) {
  DoorFixture f;
  f.door->caller.localMode = true;
  f.port->type("caller\r");
  f.console.press("k");
  f.console.press("\r");
  readEntry(f, 0);
  EXPECT_EQ(f.door->input().text(), "k");
  EXPECT_EQ(f.port->input.size(), 7u);
  EXPECT_EQ(f.port->sends, 0);
}

TEST(FlushInput, DiscardsThePortTheKeyboardOrBoth) {
  struct Case {
    // Mode 1 clears the port, 2 the keyboard, 0 and 3 both.
    int mode;
    bool portEmpty, keysEmpty;
  } cases[] = {{1, true, false}, {2, false, true}, {0, true, true}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    DoorFixture f;
    f.port->type("abc");
    f.console.press("k");
    f.door->FlushInput(c.mode);
    EXPECT_EQ(f.port->input.empty(), c.portEmpty);
    EXPECT_EQ(f.console.keys.empty(), c.keysEmpty);
  }
}

}  // namespace
}  // namespace vinylorn
