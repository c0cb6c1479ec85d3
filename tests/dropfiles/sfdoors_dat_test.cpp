/*
 * Reads the line-based SFDOORS.DAT into a CallerRecord and checks what is written back. One test
 * takes a complete fixture file through read, a change of the minutes left, and write, then
 * compares the result with a stored expected file. The edge cases start from a short list of
 * lines, replace some by number, and check both the caller and the lines written. A last test
 * feeds in numbers that are too large and expects the read to fail.
 */
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::EdgeCase;
using testing::fixture;

// The parameter is the file's name on disk; the reader is asked for "SFDOORS.DAT" in both cases.
class SfdoorsFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(SfdoorsFixture, ReadsEveryLineAndWritesTheFileBack) {
  DropFileRun run;
  std::string content = fixture("sfdoors_dat/SFDOORS.DAT");
  std::string nameOnDisk = GetParam();
  // The name also selects the line ends, so this comparison must agree with the values in the
  // instantiation below and with the choice of expected text at the end of the test.
  if (nameOnDisk == "sfdoors.dat") content = testing::withBareLineFeeds(content);
  run.place(nameOnDisk, content);
  run.read("SFDOORS.DAT");

  const CallerRecord& c = run.caller;
  EXPECT_EQ(c.dropFileType, DropFileType::SfdoorsDat);
  EXPECT_EQ(c.userRecordNumber, 12);
  EXPECT_EQ(c.callerName, "JOHN DOE");
  EXPECT_EQ(c.password, "PASS");
  EXPECT_EQ(c.firstName, "JOHN");
  EXPECT_EQ(c.connectSpeed, "2400");
  EXPECT_EQ(c.comPort, 2);
  EXPECT_EQ(c.minutesLeftOnEntry, 60);
  EXPECT_EQ(c.keptNumbers.at(8), 5);
  EXPECT_TRUE(c.ansiMode);
  EXPECT_TRUE(c.colourMode);
  EXPECT_EQ(c.securityLevel, 50);
  EXPECT_EQ(c.uploads, 3);
  EXPECT_EQ(c.downloads, 4);
  EXPECT_EQ(c.minutesAllowed, 90);
  EXPECT_EQ(c.logonTime, "9:35");
  // 625 is 10:25, whereas the 9:35 above would be minute 575, so the two values deliberately
  // differ.
  EXPECT_EQ(c.logonMinute, 625) << "the minutes used count from the door's start";
  EXPECT_EQ(c.keptNumbers.at(16), 77);
  EXPECT_FALSE(c.errorCorrected);
  EXPECT_EQ(c.nodeNumber, 2);
  EXPECT_EQ(c.keptNumbers.at(25), 99);
  EXPECT_EQ(c.filesToday, 1);
  EXPECT_EQ(c.downloadKLimit, 1000);
  EXPECT_EQ(c.downloadKToday, 200);
  EXPECT_EQ(c.uploadKTotal, 300);
  EXPECT_EQ(c.downloadKTotal, 400);
  EXPECT_EQ(c.homePhone, "555-1234");
  EXPECT_EQ(c.city, "SPRINGFIELD");
  EXPECT_TRUE(c.localDisplay);
  EXPECT_EQ(c.lastCallDate, "03-14-95");
  EXPECT_EQ(c.timesOn, 1);

  // The caller's remaining time is set before writing, as a door would do on leaving; the expected
  // file is compared as a whole and so depends on it.
  run.caller.minutesLeft = 40;
  run.write();
  EXPECT_EQ(run.contentOf(nameOnDisk),
            (nameOnDisk == "sfdoors.dat" ? testing::withBareLineFeeds(fixture("sfdoors_dat/SFDOORS.DAT.expected"))
                                         : fixture("sfdoors_dat/SFDOORS.DAT.expected")));
}

// The lower-case name also has bare LF line ends.
INSTANTIATE_TEST_SUITE_P(Names, SfdoorsFixture, ::testing::Values("SFDOORS.DAT", "sfdoors.dat"));

// Only the first seven lines: record number, name, password, first name, speed, port and minutes.
// The cases ask for 32 or 33 lines, so the rest is blank unless a case fills it.
const std::vector<std::string> shortSfdoors = {"1", "JOHN DOE", "PASS", "JOHN", "2400", "1", "60"};

class SfdoorsEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(SfdoorsEdges, ReadAndWrittenBack) { testing::runEdgeCase(GetParam(), "SFDOORS.DAT", shortSfdoors); }

INSTANTIATE_TEST_SUITE_P(Cases, SfdoorsEdges,
                         ::testing::Values(EdgeCase{"SpeedZeroIsLocal",
                                                    {{5, "0"}},
                                                    32,
                                                    [](CallerRecord& c) { EXPECT_EQ(c.connectSpeed, "LOCAL"); },
                                                    32,
                                                    {{5, "0"}, {8, "0"}, {21, "FALSE"}, {32, ""}}},
                                           EdgeCase{"OtherSpeedUnchanged",
                                                    {{5, "14400"}},
                                                    32,
                                                    [](CallerRecord& c) { EXPECT_EQ(c.connectSpeed, "14400"); },
                                                    32,
                                                    {{5, "14400"}}},
                                           EdgeCase{"SecondsWithoutLeadingZeros",
                                                    {{15, "32700"}, {16, "77.5"}},
                                                    32,
                                                    [](CallerRecord& c) {
                                                      // 32700 seconds are 545 minutes, or 9 hours and 5
                                                      // minutes, and the minutes get no leading zero. The
                                                      // seconds go back as 32700.
                                                      EXPECT_EQ(c.logonTime, "9:5");
                                                      // 77.5 is rounded to a whole number on reading, so
                                                      // 78 is also what gets written.
                                                      EXPECT_EQ(c.keptNumbers.at(16), 78);
                                                    },
                                                    32,
                                                    {{15, "32700"}, {16, "78"}}},
                                           EdgeCase{"LowerCaseTrueTurnsAnsiOn",
                                                    {{10, "true"}, {21, "true"}},
                                                    32,
                                                    [](CallerRecord& c) {
                                                      EXPECT_TRUE(c.ansiMode);
                                                      EXPECT_TRUE(c.colourMode);
                                                      EXPECT_TRUE(c.errorCorrected);
                                                    },
                                                    32,
                                                    {{10, "true"}, {21, "TRUE"}}},
                                           EdgeCase{"AnythingButTrueIsFalse",
                                                    {{10, "YES"}, {21, "YES"}, {33, "EXTRA"}},
                                                    33,
                                                    [](CallerRecord& c) {
                                                      EXPECT_FALSE(c.ansiMode);
                                                      EXPECT_FALSE(c.errorCorrected);
                                                    },
                                                    33,
                                                    {{10, "YES"}, {21, "FALSE"}, {33, "EXTRA"}}}),
                         [](const ::testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

TEST(SfdoorsDat, NumberTooLargeFails) {
  // Each of these lines is numeric, and 99999999999 is beyond even an unsigned 32-bit number
  // (4294967295). They are tried one at a time, so each must raise the failure by itself.
  for (int line : {1, 6, 7, 8, 24}) {
    std::optional<Failure> failure =
        testing::readFailure("SFDOORS.DAT", testing::dropFileText(shortSfdoors, {{line, "99999999999"}}, 32));
    // Stops the test here if the read succeeded, because the lines below dereference the optional.
    ASSERT_TRUE(failure) << line;
    EXPECT_EQ(failure->code, 6);
    EXPECT_EQ(failure->location, 120);
  }
}

}  // namespace
}  // namespace vinylorn
