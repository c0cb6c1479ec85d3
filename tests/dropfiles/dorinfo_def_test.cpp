/*
 * Checks reading and writing of DORINFO files, whose node number comes from the file name and not
 * from a line inside. A full fixture is read, given a new time left and compared byte for byte
 * after the write; smaller cases change single lines of a twelve-line base file. Edge cases run
 * through runEdgeCase, whose check may alter the record between the read and the write. Malformed
 * files go through readFailure and never reach a write.
 */
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::EdgeCase;
using testing::fixture;

class DorinfoFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(DorinfoFixture, ReadsEveryLineAndWritesTheFileBack) {
  DropFileRun run;
  std::string content = fixture("dorinfo_def/DORINFO3.DEF");
  std::string nameOnDisk = GetParam();
  // The lower-case name doubles as the switch for bare line feeds, here and again when the
  // expected text is chosen, so the two places have to test for the same name.
  if (nameOnDisk == "dorinfo3.def") content = testing::withBareLineFeeds(content);
  run.place(nameOnDisk, content);
  run.read("DORINFO3.DEF");

  const CallerRecord& c = run.caller;
  EXPECT_EQ(c.dropFileType, DropFileType::DorinfoDef);
  EXPECT_EQ(c.keptLines.at(1), "THE BOARD");
  EXPECT_EQ(c.comPortText, "COM1");
  EXPECT_EQ(c.comPort, 1);
  EXPECT_FALSE(c.localMode);
  EXPECT_EQ(c.connectSpeed, "2400");
  EXPECT_EQ(c.portSpeed, "2400");
  EXPECT_EQ(c.firstName, "JOHN");
  EXPECT_EQ(c.lastName, "DOE");
  // Joined from the separate first and last name lines with one blank between them.
  EXPECT_EQ(c.callerName, "JOHN DOE");
  EXPECT_EQ(c.city, "SPRINGFIELD");
  EXPECT_EQ(c.graphicsText, "1");
  EXPECT_TRUE(c.colourMode);
  EXPECT_EQ(c.securityLevel, 30);
  EXPECT_EQ(c.minutesLeftOnEntry, 45);
  // Taken from the 3 in DORINFO3.DEF.
  EXPECT_EQ(c.nodeNumber, 3);
  EXPECT_TRUE(c.localDisplay);
  // The format's lines, as laid out in shortDorinfo, hold no call count, last call date or logon
  // time. The reader supplies 1 and "01-01-80" for the first two, and the run's clock gives the
  // logon time, 10:25, which is minute 10 * 60 + 25 = 625.
  EXPECT_EQ(c.timesOn, 1);
  EXPECT_EQ(c.lastCallDate, "01-01-80");
  EXPECT_EQ(c.logonTime, "10:25");
  EXPECT_EQ(c.logonMinute, 625);

  // Differs from the 45 minutes read, so the comparison shows that the write uses the time now
  // left and not the time on entry.
  run.caller.minutesLeft = 20;
  run.write();
  EXPECT_EQ(run.contentOf(nameOnDisk),
            (nameOnDisk == "dorinfo3.def" ? testing::withBareLineFeeds(fixture("dorinfo_def/DORINFO3.DEF.expected"))
                                          : fixture("dorinfo_def/DORINFO3.DEF.expected")));
}

// The lower-case name also has bare LF line ends.
INSTANTIATE_TEST_SUITE_P(Names, DorinfoFixture, ::testing::Values("DORINFO3.DEF", "dorinfo3.def"));

const std::vector<std::string> shortDorinfo = {
    "THE BOARD", "SYSOP", "PERSON", "COM1", "2400 BAUD,N,8,1", "", "JOHN", "DOE", "TOWN", "1", "30", "45"};

// The digit before the extension is the node. No digit and a 0 both give node 1, so nodeNumber
// does not end up as 0 in these cases.
TEST(DorinfoDef, NodeFromTheName) {
  struct Case {
    const char* name;
    int node;
  };
  const Case cases[] = {{"DORINFO3.DEF", 3}, {"DORINFO.DEF", 1}, {"DORINFO0.DEF", 1}, {"dorinfo9.def", 9}};
  for (const Case& c : cases) {
    DropFileRun run;
    run.place(c.name, testing::dropFileText(shortDorinfo, {}, 12));
    run.read(c.name);
    EXPECT_EQ(run.caller.nodeNumber, c.node) << c.name;
  }
}

class DorinfoEdges : public ::testing::TestWithParam<EdgeCase> {};

// The base file is named DORINFO1.DEF, and each case's file comes back with as many lines as it
// had, 12 or 13.
TEST_P(DorinfoEdges, ReadAndWrittenBack) { testing::runEdgeCase(GetParam(), "DORINFO1.DEF", shortDorinfo); }

INSTANTIATE_TEST_SUITE_P(Cases, DorinfoEdges,
                         ::testing::Values(EdgeCase{"PortZeroIsLocal",
                                                    {{4, "COM0"}},
                                                    12,
                                                    [](CallerRecord& c) {
                                                      EXPECT_EQ(c.comPort, 0);
                                                      EXPECT_TRUE(c.localMode);
                                                      EXPECT_EQ(c.connectSpeed, "LOCAL");
                                                      EXPECT_EQ(c.portSpeed, "LOCAL");
                                                    },
                                                    12,
                                                    {{4, "COM0"}, {5, "2400 BAUD,N,8,1"}}},
                                           EdgeCase{"SpeedWithoutBlankIsEmpty",
                                                    {{5, "2400"}},
                                                    12,
                                                    [](CallerRecord& c) {
                                                      // The speed ends at a blank, so "2400" with no blank
                                                      // yields an empty speed. The port is still COM1,
                                                      // which is why the call does not become local.
                                                      EXPECT_EQ(c.connectSpeed, "");
                                                      EXPECT_FALSE(c.localMode);
                                                    },
                                                    12,
                                                    {{4, "COM1"}, {5, "2400"}}},
                                           EdgeCase{"PlainNumbersKeepTheirBlank",
                                                    {{11, "-5"}},
                                                    12,
                                                    [](CallerRecord& c) {
                                                      EXPECT_EQ(c.securityLevel, -5);
                                                      c.minutesLeft = 0;
                                                    },
                                                    12,
                                                    {{11, "-5"}, {12, " 0"}}},
                                           EdgeCase{"GraphicsZeroIsPlain",
                                                    {{10, "0"}, {13, "LAST"}},
                                                    13,
                                                    [](CallerRecord& c) { EXPECT_FALSE(c.colourMode); },
                                                    13,
                                                    {{10, "0"}, {13, "LAST"}}},
                                           EdgeCase{"EmptyGraphicsIsColour",
                                                    {{10, ""}},
                                                    12,
                                                    [](CallerRecord& c) { EXPECT_TRUE(c.colourMode); },
                                                    12,
                                                    {{10, ""}}},
                                           EdgeCase{"NameWithBlanksComesBackTrimmed",
                                                    {{1, "  THE BOARD  "}},
                                                    12,
                                                    [](CallerRecord&) {},
                                                    12,
                                                    {{1, "THE BOARD"}}}),
                         [](const ::testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

TEST(DorinfoDef, MalformedFilesFail) {
  struct Case {
    std::map<int, std::string> changes;
    int code;
  };
  // An empty port line and "C1" are too short to hold a port, which is code 5. 32768 is one more
  // than a signed 16-bit number can hold, which is code 6.
  const Case cases[] = {{{{4, ""}}, 5}, {{{4, "C1"}}, 5}, {{{12, "32768"}}, 6}};
  for (const Case& c : cases) {
    std::optional<Failure> failure =
        testing::readFailure("DORINFO1.DEF", testing::dropFileText(shortDorinfo, c.changes, 12));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, c.code);
    EXPECT_EQ(failure->location, 40);
  }
}

}  // namespace
}  // namespace vinylorn
