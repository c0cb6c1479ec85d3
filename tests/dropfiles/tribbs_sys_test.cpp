/*
 * Reads the line-based TRIBBS.SYS into a CallerRecord and checks what is written back. A complete
 * fixture file is read, given new minutes left, written and compared with a stored expected file,
 * once with the usual line ends and once with bare line feeds. The edge cases replace single lines
 * of a short file to pin down how speeds, yes/no flags and names are treated. Numbers just past
 * the 16-bit range must make the read fail.
 */
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::EdgeCase;
using testing::fixture;

// The parameter is the name the file gets on disk; it also decides which line ends are used.
class TribbsFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(TribbsFixture, ReadsEveryLineAsWrittenAndWritesTheFileBack) {
  DropFileRun run;
  std::string content = fixture("tribbs_sys/TRIBBS.SYS");
  std::string nameOnDisk = GetParam();
  if (nameOnDisk == "tribbs.sys") content = testing::withBareLineFeeds(content);
  run.place(nameOnDisk, content);
  // Asked for in upper case even when the file is "tribbs.sys", so the lower-case run also covers
  // finding the file.
  run.read("TRIBBS.SYS");

  const CallerRecord& c = run.caller;
  EXPECT_EQ(c.dropFileType, DropFileType::TribbsSys);
  EXPECT_EQ(c.userRecordNumber, 5);
  // Texts are kept exactly as they stand in the file, trailing blanks included; the phone number
  // and city below follow the same rule.
  EXPECT_EQ(c.callerName, "John Doe  ");
  // The part of the name before its first blank. A name without a blank leaves this empty, as the
  // SYSOP case below shows.
  EXPECT_EQ(c.firstName, "John");
  EXPECT_EQ(c.password, "PASS");
  EXPECT_EQ(c.securityLevel, 100);
  EXPECT_EQ(c.expertMode, "N");
  EXPECT_TRUE(c.ansiMode);
  EXPECT_EQ(c.minutesLeftOnEntry, 60);
  EXPECT_EQ(c.homePhone, "555-1234 ");
  EXPECT_EQ(c.city, "Springfield  ");
  EXPECT_EQ(c.birthDate, "01/01/70");
  EXPECT_EQ(c.nodeNumber, 2);
  EXPECT_EQ(c.comPort, 1);
  EXPECT_EQ(c.connectSpeed, "38400");
  EXPECT_EQ(c.portSpeed, "38400");
  // keptLines is keyed by line number and holds the raw text, blanks and all, for writing back.
  EXPECT_EQ(c.keptLines.at(15), "K15  ");
  EXPECT_TRUE(c.errorCorrected);
  EXPECT_EQ(c.keptLines.at(17), "The Board  ");
  EXPECT_EQ(c.keptLines.at(18), "Sysop Name");
  EXPECT_TRUE(c.localDisplay);
  EXPECT_EQ(c.logonTime, "10:25");
  EXPECT_EQ(c.timesOn, 1);
  EXPECT_EQ(c.lastCallDate, "01-01-80");

  run.caller.minutesLeft = 33;
  run.write();
  // Whole files are compared, so the line ends must match as well as the texts: a file read with
  // bare line feeds is written with bare line feeds.
  EXPECT_EQ(run.contentOf(nameOnDisk),
            (nameOnDisk == "tribbs.sys" ? testing::withBareLineFeeds(fixture("tribbs_sys/TRIBBS.SYS.expected"))
                                        : fixture("tribbs_sys/TRIBBS.SYS.expected")));
}

// The lower-case name also has bare LF line ends.
INSTANTIATE_TEST_SUITE_P(Names, TribbsFixture, ::testing::Values("TRIBBS.SYS", "tribbs.sys"));

const std::vector<std::string> shortTribbs = {"1", "JOHN DOE", "PASS", "10", "N", "N",    "60",
                                              "",  "",         "",     "1",  "1", "2400", "0"};

class TribbsEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(TribbsEdges, ReadAndWrittenBack) { testing::runEdgeCase(GetParam(), "TRIBBS.SYS", shortTribbs); }

INSTANTIATE_TEST_SUITE_P(Cases, TribbsEdges,
                         ::testing::Values(EdgeCase{"LocalSpeedsComeBackAsZero",
                                                    {{13, "0"}, {14, "0"}},
                                                    18,
                                                    [](CallerRecord& c) {
                                                      // "0" stands for a local call in either speed line.
                                                      // The caller sees LOCAL, and the writer has to turn
                                                      // the word back into "0".
                                                      EXPECT_EQ(c.connectSpeed, "LOCAL");
                                                      EXPECT_EQ(c.portSpeed, "LOCAL");
                                                    },
                                                    18,
                                                    {{13, "0"}, {14, "0"}}},
                                           EdgeCase{"ZeroMeansExactlyZero",
                                                    {{13, " 0"}, {14, "19200"}},
                                                    18,
                                                    [](CallerRecord& c) {
                                                      // The speed is compared without trimming, so " 0" is
                                                      // an ordinary text and returns with its blank. The
                                                      // flags are treated differently: blanks around them
                                                      // are ignored.
                                                      EXPECT_EQ(c.connectSpeed, " 0");
                                                      EXPECT_EQ(c.portSpeed, "19200");
                                                    },
                                                    18,
                                                    {{13, " 0"}, {14, "19200"}}},
                                           EdgeCase{"AnsiFoundAtStartUpIsWrittenBack",
                                                    {{6, "N"}, {16, " y "}},
                                                    18,
                                                    [](CallerRecord& c) {
                                                      EXPECT_FALSE(c.ansiMode);
                                                      EXPECT_FALSE(c.errorCorrected);
                                                      c.ansiMode = true;
                                                    },
                                                    18,
                                                    {{6, "Y"}, {16, "N"}}},
                                           EdgeCase{"FlagsIgnoreTheBlanksAround",
                                                    {{6, " Y "}, {16, "Y "}},
                                                    18,
                                                    [](CallerRecord& c) {
                                                      // " Y " counts as yes, and the line is written from
                                                      // the flag as a plain "Y" without the blanks.
                                                      EXPECT_TRUE(c.ansiMode);
                                                      EXPECT_TRUE(c.errorCorrected);
                                                    },
                                                    18,
                                                    {{6, "Y"}, {16, "Y"}}},
                                           EdgeCase{"OneWordNameLeavesFirstNameEmpty",
                                                    {{2, "SYSOP"}},
                                                    14,
                                                    [](CallerRecord& c) { EXPECT_EQ(c.firstName, ""); },
                                                    18,
                                                    {{2, "SYSOP"}, {17, ""}, {18, ""}}}),
                         [](const ::testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

TEST(TribbsSys, NumberTooLargeFails) {
  // 32768 is one above the largest signed 16-bit value, 32767. The record number, minutes, node
  // and port lines are tried one at a time.
  for (int line : {1, 7, 11, 12}) {
    std::optional<Failure> failure =
        testing::readFailure("TRIBBS.SYS", testing::dropFileText(shortTribbs, {{line, "32768"}}, 18));
    // Without this stop the next lines would dereference an empty optional; the streamed number
    // names the line that was accepted.
    ASSERT_TRUE(failure) << line;
    EXPECT_EQ(failure->code, 6);
    EXPECT_EQ(failure->location, 73);
  }
}

}  // namespace
}  // namespace vinylorn
