/*
 * Checks how DOOR32.SYS is read, first with a full fixture and then with small tables for the comm
 * type, the emulation and oversized numbers. The format is read-only here: calling write after a
 * read must succeed and leave the file's bytes alone. Values the format does not carry, such as
 * the logon time, are filled in by the reader, partly from the fixed clock in DropFileRun.
 */
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::fixture;

struct FixtureCase {
  const char* fixtureName;
  const char* nameOnDisk;
};

class Door32Fixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(Door32Fixture, ReadsEveryLineAndIsNeverWritten) {
  DropFileRun run;
  std::string content = fixture(std::string("door32_sys/") + GetParam().fixtureName);
  run.place(GetParam().nameOnDisk, content);
  run.read("DOOR32.SYS");

  const CallerRecord& c = run.caller;
  EXPECT_EQ(c.dropFileType, DropFileType::Door32Sys);
  EXPECT_EQ(c.door32CommType, 2);
  EXPECT_EQ(c.door32Handle, 7);
  EXPECT_EQ(c.portSpeed, "38400");
  EXPECT_EQ(c.connectSpeed, "38400");
  EXPECT_EQ(c.keptLines.at(4), "Some Board 1.0");
  EXPECT_EQ(c.userRecordNumber, 42);
  EXPECT_EQ(c.callerName, "John Doe");
  EXPECT_EQ(c.alias, "jdoe");
  EXPECT_EQ(c.securityLevel, 100);
  EXPECT_EQ(c.minutesLeftOnEntry, 60);
  EXPECT_TRUE(c.ansiMode);
  EXPECT_TRUE(c.colourMode);
  EXPECT_EQ(c.nodeNumber, 4);
  EXPECT_TRUE(c.localDisplay);
  // The file's 11 lines hold no call count, logon time or last call date. The time and date match
  // the run's clock of 14 March 1995, 10:25, and 10 * 60 + 25 gives minute 625.
  EXPECT_EQ(c.timesOn, 1);
  EXPECT_EQ(c.logonTime, "10:25");
  EXPECT_EQ(c.logonMinute, 625);
  EXPECT_EQ(c.lastCallDate, "03-14-95");

  run.write();
  // Compared with the text that was placed, so even bare LF line ends must survive.
  EXPECT_EQ(run.contentOf(GetParam().nameOnDisk), content);
}

INSTANTIATE_TEST_SUITE_P(LineEndsAndNames, Door32Fixture,
                         ::testing::Values(FixtureCase{"DOOR32.SYS", "DOOR32.SYS"},
                                           FixtureCase{"door32.sys.lf", "door32.sys"}));

TEST(Door32Sys, CommTypeAndEmulation) {
  struct Case {
    const char* commType;
    const char* emulation;
    const char* connectSpeed;
    bool ansi;
  };
  // Emulations 1, 2 and 4 turn on ANSI and colour together; 0 and the unknown 9 leave both off.
  // Comm type 0 with handle 0 is a local run.
  const Case cases[] = {
      {"0", "1", "LOCAL", true}, {"1", "0", "19200", false}, {"2", "2", "19200", true},
      {"2", "4", "19200", true}, {"2", "9", "19200", false},
  };
  for (const Case& c : cases) {
    DropFileRun run;
    run.place("DOOR32.SYS", testing::dropFileText({c.commType, "0", "19200"}, {{10, c.emulation}}, 11));
    run.read("DOOR32.SYS");
    EXPECT_EQ(run.caller.connectSpeed, c.connectSpeed) << c.commType;
    EXPECT_EQ(run.caller.portSpeed, "19200");
    EXPECT_EQ(run.caller.ansiMode, c.ansi) << c.emulation;
    EXPECT_EQ(run.caller.colourMode, c.ansi) << c.emulation;
  }
}

TEST(Door32Sys, NumberTooLargeFails) {
  // One line at a time is replaced by 1e10, which is beyond a 32-bit integer, so each of these
  // numeric lines has to do its own range check.
  for (int line : {1, 2, 5, 9, 11}) {
    std::optional<Failure> failure =
        testing::readFailure("DOOR32.SYS", testing::dropFileText({"2", "5", "38400"}, {{line, "1e10"}}, 11));
    ASSERT_TRUE(failure) << line;
    EXPECT_EQ(failure->code, 6);
    EXPECT_EQ(failure->location, 32);
  }
}

}  // namespace
}  // namespace vinylorn
