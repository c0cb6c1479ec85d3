/*
 * Runs small argument lists through readCommandLine and compares what came out with an expected
 * trace. The option table's actions append to a string instead of setting anything, so one
 * comparison checks which actions ran, with which values and in which order. The read helper turns
 * a thrown CommandLineError into text, which lets accepted and refused lists share one case table.
 * The same option table also feeds the help test, so a changed entry affects both.
 */
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vinylorn {
namespace {

// What the reader handed on, in order: "flag", "value=x", "word:x".
using Trace = std::string;

// The blank goes in only when the trace already holds something, so a single entry compares equal
// without a leading blank.
void note(Trace& trace, const std::string& entry) { trace += (trace.empty() ? "" : " ") + entry; }

// The actions capture nothing and get the trace as an argument, which lets the table be a constant
// shared by the tests.
constexpr CommandLineOption<Trace> table[] = {
    {.help = "Heading:"},
    {"--flag", "", "", "a flag", [](Trace& trace, std::string_view, const std::string&) { note(trace, "flag"); }},
    {"--value", "V", "a value", "takes a value\nover two lines",
     [](Trace& trace, std::string_view, const std::string& value) { note(trace, "value=" + value); }},
    {},
    {"-h", "", "", "", [](Trace& trace, std::string_view, const std::string&) { note(trace, "h"); }},
};

struct Outcome {
  Trace trace;
  std::string error;
};

// The trace is filled in place, so entries noted before an error would still be in the outcome;
// the refused cases expect it empty.
Outcome read(const std::vector<std::string>& args, const CommandLineForms& forms) {
  Outcome outcome;
  try {
    readCommandLine<Trace>(table, args, forms, outcome.trace,
                           [](Trace& trace, const std::string& word) { note(trace, "word:" + word); });
  } catch (const CommandLineError& error) {
    outcome.error = error.what();
  }
  return outcome;
}

TEST(CommandLine, ReadsEachFormAgainstTheTable) {
  const CommandLineForms plain;
  const CommandLineForms single{.singleDashOptions = true};
  const CommandLineForms lenient{.dashesEndOptions = false, .otherOptionsAreWords = true, .emptyValues = true};
  const CommandLineForms scoped{.scope = "for list"};
  struct Case {
    std::vector<std::string> args;
    const CommandLineForms& forms;
    Trace trace;
    std::string error;
  };
  // An option that takes a value takes the next argument even if it looks like an option:
  // "--value", "--flag" gives "value=--flag". Only the first "=" splits, so "--value=a=b" gives
  // "a=b". Under the single form the first "--" is dropped and a second one is a word.
  const Case cases[] = {
      {{"--flag", "a", "--value=x", "b"}, plain, "flag word:a value=x word:b", ""},
      {{"--value", "x"}, plain, "value=x", ""},
      {{"--value", "--flag"}, plain, "value=--flag", ""},
      {{"--value=a=b"}, plain, "value=a=b", ""},
      {{"--value"}, plain, "", "--value needs a value"},
      {{"--value="}, plain, "", "--value needs a value"},
      {{"--value", ""}, plain, "", "--value needs a value"},
      {{"--value="}, lenient, "value=", ""},
      {{"--value", ""}, lenient, "value=", ""},
      {{"--flag=yes"}, plain, "", "--flag takes no value"},
      {{"--bogus=1"}, plain, "", "unknown option --bogus"},
      {{"--bogus"}, scoped, "", "unknown option --bogus for list"},
      {{"--bogus=1", "--flag"}, lenient, "word:--bogus=1 flag", ""},
      {{"-x", "-5", "-"}, plain, "word:-x word:-5 word:-", ""},
      {{"-x"}, single, "", "unknown option -x"},
      {{"-"}, single, "word:-", ""},
      {{"-h"}, plain, "h", ""},
      {{"--", "--flag", "--", "-x"}, single, "word:--flag word:-- word:-x", ""},
      {{"--", "--flag"}, lenient, "word:-- flag", ""},
      {{"a", "--flag", "b"}, lenient, "word:a flag word:b", ""},
  };
  for (const Case& c : cases) {
    const Outcome outcome = read(c.args, c.forms);
    // The label reads the first argument, so a case needs at least one.
    EXPECT_EQ(outcome.trace, c.trace) << c.args[0];
    EXPECT_EQ(outcome.error, c.error) << c.args[0];
  }
}

// Nameless entries give the heading and blank lines, "-h" with its empty help gives no line, and
// continuation lines start in the description column.
TEST(CommandLine, TheTableIsTheHelp) {
  EXPECT_EQ(optionHelp<Trace>(table),
            "\n"
            "Heading:\n"
            "  --flag     a flag\n"
            "  --value V  takes a value\n"
            "             over two lines\n"
            "\n");
}

// The largest value is itself accepted (10 of 10), and the whole text must be digits: a sign, a
// leading blank or a trailing letter gives no number.
TEST(CommandLine, NumbersAndBadValues) {
  struct Case {
    const char* text;
    long largest;
    std::optional<long> number;
  };
  const Case cases[] = {
      {"0", 10, 0},           {"10", 10, 10},           {"11", 10, std::nullopt}, {"-1", 10, std::nullopt},
      {"", 10, std::nullopt}, {"3x", 10, std::nullopt}, {" 3", 10, std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(wholeNumber(c.text, c.largest), c.number) << c.text;
  EXPECT_STREQ(badValue("--stall", "x", "a number of seconds").what(), "--stall: 'x' is not a number of seconds");
}

}  // namespace
}  // namespace vinylorn
