/*
 * Checks the format that packs a caller into one line of words, from security letter to logon
 * time. The fixture test reads the line and confirms that a write leaves the file untouched; the
 * word cases vary one or two words at a time and inspect the record. The time left depends on the
 * run's clock as well as on the file, so a case that needs another time has to set it before the
 * read.
 */
#include <gtest/gtest.h>

#include <functional>

#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::fixture;

TEST(GtuserBbs, ReadsTheWordsOfItsLineAndIsNeverWritten) {
  for (const char* nameOnDisk : {"GTUSER.BBS", "gtuser.bbs"}) {
    SCOPED_TRACE(nameOnDisk);
    DropFileRun run;
    std::string content = fixture("gtuser_bbs/GTUSER.BBS");
    run.place(nameOnDisk, content);
    run.read("GTUSER.BBS");

    const CallerRecord& c = run.caller;
    EXPECT_EQ(c.dropFileType, DropFileType::GtuserBbs);
    EXPECT_EQ(c.securityLevel, 52);
    EXPECT_EQ(c.firstName, "JOHN");
    EXPECT_EQ(c.lastName, "DOE");
    EXPECT_EQ(c.callerName, "JOHN DOE");
    // One word can carry both speeds, split at a comma as in "38400,LOCAL": the port speed stands
    // first and the connect speed after it.
    EXPECT_EQ(c.portSpeed, "19200");
    EXPECT_EQ(c.connectSpeed, "2400");
    EXPECT_FALSE(c.localMode);
    EXPECT_TRUE(c.colourMode);
    EXPECT_EQ(c.lastCallDate, "03-14-95");
    EXPECT_EQ(c.logonTime, "10:15");
    EXPECT_EQ(c.logonMinute, 615);
    // The smaller limit, 45, less the 10 minutes since the logon.
    EXPECT_EQ(c.minutesLeftOnEntry, 35);
    EXPECT_TRUE(c.localDisplay);

    run.write();
    // The format can be read but has no writer, so the call succeeds and the content stays the
    // same.
    EXPECT_EQ(run.contentOf(nameOnDisk), content);
  }
}

struct WordCase {
  const char* line;
  std::function<void(const CallerRecord&)> check;
};

TEST(GtuserBbs, WordCases) {
  // The first word is one character that maps to a security level: z is 1, a is 26, Z is 27, 5 is
  // 57 and # is 63, so lower-case letters rank below upper-case ones.
  const WordCase cases[] = {
      {"a JOHN DOE X 2400 ANSI 03-14-95 60 45 10:15", [](const CallerRecord& c) { EXPECT_EQ(c.securityLevel, 26); }},
      {"z JOHN DOE X 2400 ANSI 03-14-95 60 45 10:15", [](const CallerRecord& c) { EXPECT_EQ(c.securityLevel, 1); }},
      {"Z JOHN DOE X 2400 ANSI 03-14-95 60 45 10:15", [](const CallerRecord& c) { EXPECT_EQ(c.securityLevel, 27); }},
      {"5 JOHN DOE X 2400 ANSI 03-14-95 60 45 10:15", [](const CallerRecord& c) { EXPECT_EQ(c.securityLevel, 57); }},
      {"# JOHN DOE X 2400 ANSI 03-14-95 60 45 10:15", [](const CallerRecord& c) { EXPECT_EQ(c.securityLevel, 63); }},
      {"A JOHN ; X 2400 ANSI 03-14-95 60 45 10:15",
       [](const CallerRecord& c) {
         // A ";" stands for a last name that is a single blank. Joining it to the first name with
         // the usual blank leaves two at the end of callerName.
         EXPECT_EQ(c.lastName, " ");
         EXPECT_EQ(c.callerName, "JOHN  ");
       }},
      {"A JOHN DOE X 2400 TTY 03-14-95 90 120 10:15",
       [](const CallerRecord& c) {
         EXPECT_EQ(c.connectSpeed, "2400");
         // Without a comma the one speed is the connect speed, and the port speed stays empty.
         EXPECT_EQ(c.portSpeed, "");
         EXPECT_FALSE(c.colourMode);
         // The smaller of 90 and 120, less the 10 minutes from 10:15 to the clock's 10:25, leaves
         // 80.
         EXPECT_EQ(c.minutesLeftOnEntry, 80);
       }},
      {"A JOHN DOE X LOCAL ANSI 03-14-95 60 45 10:15",
       [](const CallerRecord& c) {
         EXPECT_EQ(c.connectSpeed, "LOCAL");
         EXPECT_TRUE(c.localMode);
       }},
      {"A JOHN DOE X 38400,LOCAL ANSI 03-14-95 60 45 10:15",
       [](const CallerRecord& c) {
         EXPECT_EQ(c.portSpeed, "38400");
         EXPECT_EQ(c.connectSpeed, "LOCAL");
       }},
      // Logged on before midnight, the door runs after it.
      {"A JOHN DOE X 2400 ANSI 03-14-95 60 45 23:55",
       [](const CallerRecord& c) { EXPECT_EQ(c.minutesLeftOnEntry, 35); }},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.line);
    DropFileRun run;
    // The clock moves to 00:05 on the next day. From 23:55 that is 10 minutes, leaving 45 - 10 =
    // 35; subtracting the minutes of the day without allowing for midnight would give 5 - 1435 =
    // -1430.
    if (std::string_view(c.line).ends_with("23:55")) run.now = {1995, 3, 15, 0, 5, 0};
    run.place("GTUSER.BBS", testing::joinLines({c.line}));
    run.read("GTUSER.BBS");
    c.check(run.caller);
  }
}

TEST(GtuserBbs, TooFewWordsFail) {
  // The third line lacks the logon time. The fourth has two blanks where the date belongs, and the
  // gap does not count as the missing word.
  for (const char* line : {"", "A", "A JOHN DOE X 2400 ANSI 03-14-95 60 45", "A JOHN DOE X 2400 ANSI  60 45 10:15"}) {
    SCOPED_TRACE(line);
    std::optional<Failure> failure = testing::readFailure("GTUSER.BBS", testing::joinLines({line}));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 5);
    EXPECT_EQ(failure->location, 45);
  }
}

// Both limits are 99999, so taking the smaller one cannot bring the value back into range. The
// result is code 6, for a number too large, and not the 5 of a line with too few words.
TEST(GtuserBbs, LimitTooLargeOverflows) {
  std::optional<Failure> failure =
      testing::readFailure("GTUSER.BBS", testing::joinLines({"A JOHN DOE X 2400 ANSI 03-14-95 99999 99999 10:15"}));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, 6);
  EXPECT_EQ(failure->location, 45);
}

}  // namespace
}  // namespace vinylorn
