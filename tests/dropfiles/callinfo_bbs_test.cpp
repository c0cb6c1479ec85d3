/*
 * Checks that CALLINFO.BBS is read into the caller record and written back in its own layout.
 * DropFileRun puts a file on disk, read fills run.caller, and write turns the record, with what
 * the test changed in it, back into the file, so a write follows a read. The edge cases start from
 * shortCallinfo, change a few lines by number and name lines expected back. Malformed files must
 * give a Failure with its code and location.
 */
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::EdgeCase;
using testing::fixture;

// The parameter is the name on disk; the door is asked for CALLINFO.BBS both times.
class CallinfoFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(CallinfoFixture, ReadsEveryLineAndWritesTheFileBack) {
  DropFileRun run;
  std::string content = fixture("callinfo_bbs/CALLINFO.BBS");
  std::string nameOnDisk = GetParam();
  if (nameOnDisk == "callinfo.bbs") content = testing::withBareLineFeeds(content);
  run.place(nameOnDisk, content);
  run.read("CALLINFO.BBS");

  const CallerRecord& c = run.caller;
  EXPECT_EQ(c.dropFileType, DropFileType::CallinfoBbs);
  EXPECT_EQ(c.callerName, "JOHN DOE");
  EXPECT_EQ(c.connectSpeed, "9600");
  EXPECT_EQ(c.city, "SPRINGFIELD");
  EXPECT_EQ(c.securityLevel, 50);
  EXPECT_EQ(c.minutesLeftOnEntry, 45);
  EXPECT_EQ(c.graphicsText, "COLOR");
  EXPECT_TRUE(c.colourMode);
  EXPECT_EQ(c.password, "PASS");
  EXPECT_EQ(c.userRecordNumber, 12);
  EXPECT_EQ(c.logonTime, "10:15");
  // Minutes since midnight: 10:15 is 10 * 60 + 15.
  EXPECT_EQ(c.logonMinute, 615);
  EXPECT_EQ(c.conferencesJoined, "1,2");
  EXPECT_EQ(c.filesToday, 3);
  EXPECT_EQ(c.downloadKLimit, 1000);
  EXPECT_EQ(c.downloadKToday, 250);
  EXPECT_EQ(c.keptNumbers.at(16), 123456);
  EXPECT_EQ(c.homePhone, "555-1234");
  EXPECT_EQ(c.lastCallDate, "03-14-95");
  EXPECT_EQ(c.expertMode, "Y");
  EXPECT_EQ(c.defaultProtocol, "Z");
  EXPECT_EQ(c.lastScanDate, "03/13/95");
  EXPECT_EQ(c.timesOn, 77);
  EXPECT_EQ(c.pageLength, 24);
  EXPECT_EQ(c.uploads, 4);
  EXPECT_EQ(c.downloads, 8);
  EXPECT_EQ(c.comPortText, "COM2");
  EXPECT_EQ(c.comPort, 2);
  EXPECT_FALSE(c.localMode);
  EXPECT_EQ(c.birthDate, "01/01/70");
  EXPECT_EQ(c.portSpeed, "19200");
  EXPECT_TRUE(c.errorCorrected);
  EXPECT_EQ(c.nodeNumber, 2);
  EXPECT_TRUE(c.localDisplay);

  // This replaces the 45 minutes read, and the .expected fixture is the file for 30 left and 12
  // used.
  run.caller.minutesLeft = 30;
  run.caller.minutesUsed = 12;
  run.write();
  EXPECT_EQ(run.contentOf(nameOnDisk),
            (nameOnDisk == "callinfo.bbs" ? testing::withBareLineFeeds(fixture("callinfo_bbs/CALLINFO.BBS.expected"))
                                          : fixture("callinfo_bbs/CALLINFO.BBS.expected")));
}

// The lower-case name also has bare LF line ends.
INSTANTIATE_TEST_SUITE_P(Names, CallinfoFixture, ::testing::Values("CALLINFO.BBS", "callinfo.bbs"));

TEST(CallinfoBbs, SpeedCodesBothWays) {
  struct Case {
    const char* code;
    const char* speed;
  };
  // Codes 0 to 5 are turned into a speed or LOCAL; 7 and 14400 have no entry and pass as the speed
  // itself, so writing gives the same text back.
  const Case cases[] = {{"0", "2400"},  {"1", "300"},   {"2", "1200"}, {"3", "9600"},
                        {"4", "19200"}, {"5", "LOCAL"}, {"7", "7"},    {"14400", "14400"}};
  for (const Case& c : cases) {
    DropFileRun run;
    run.place("CALLINFO.BBS", testing::dropFileText({"JOHN DOE", c.code}, {{29, "COM1"}}, 30));
    run.read("CALLINFO.BBS");
    EXPECT_EQ(run.caller.connectSpeed, c.speed) << c.code;
    EXPECT_EQ(run.caller.localMode, std::string(c.code) == "5") << c.code;
    run.write();
    EXPECT_EQ(splitLines(run.contentOf("CALLINFO.BBS")).at(1), c.code);
  }
}

// Enough of a file to read: a name, a speed code and a port.
const std::vector<std::string> shortCallinfo = [] {
  std::vector<std::string> lines(29);
  lines[0] = "JOHN DOE";
  lines[1] = "0";
  lines[28] = "COM1";
  return lines;
}();

class CallinfoEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(CallinfoEdges, ReadAndWrittenBack) { testing::runEdgeCase(GetParam(), "CALLINFO.BBS", shortCallinfo); }

INSTANTIATE_TEST_SUITE_P(
    Cases, CallinfoEdges,
    ::testing::Values(
        EdgeCase{"ThirtyLinesComeBackAsThirtySix",
                 {{18, "03/14/95 23:59"}},
                 30,
                 [](const CallerRecord& c) {
                   EXPECT_EQ(c.nodeNumber, 1);
                   EXPECT_FALSE(c.errorCorrected);
                   EXPECT_EQ(c.lastCallDate, "03-14-95");
                 },
                 36,
                 {{18, "03/14/95 23:59"}, {31, ""}, {32, ""}, {33, ""}, {34, ""}, {35, "1"}, {36, ""}, {16, "0"}}},
        EdgeCase{"PortZeroIsLocalAndWrittenAsCodeFive",
                 {{2, "3"}, {29, "COM0"}},
                 30,
                 [](const CallerRecord& c) {
                   EXPECT_EQ(c.comPort, 0);
                   EXPECT_TRUE(c.localMode);
                   // Port 0 outweighs speed code 3: the 9600 it stands for is dropped and 5 is
                   // written.
                   EXPECT_EQ(c.connectSpeed, "LOCAL");
                 },
                 36,
                 {{2, "5"}, {29, "COM0"}}},
        EdgeCase{"LocalLineOverridesTheSpeed",
                 {{2, "4"}, {28, " local "}},
                 30,
                 [](const CallerRecord& c) {
                   EXPECT_EQ(c.connectSpeed, "LOCAL");
                   EXPECT_TRUE(c.localMode);
                 },
                 36,
                 {{2, "5"}, {28, "local"}}},
        EdgeCase{"BarePortNumber",
                 {{29, "3"}},
                 30,
                 [](const CallerRecord& c) {
                   EXPECT_EQ(c.comPort, 3);
                   EXPECT_FALSE(c.localMode);
                 },
                 36,
                 {{29, "3"}}},
        EdgeCase{"BarePortZeroIsLocal",
                 {{29, "0"}},
                 30,
                 [](const CallerRecord& c) { EXPECT_TRUE(c.localMode); },
                 36,
                 {{2, "5"}, {29, "0"}}},
        EdgeCase{"MnpAnywhereInLine33AndNodeBelowOne",
                 {{33, "V.42 MNP5"}, {35, "0"}},
                 36,
                 [](const CallerRecord& c) {
                   EXPECT_TRUE(c.errorCorrected);
                   EXPECT_EQ(c.nodeNumber, 1);
                 },
                 36,
                 {{33, "V.42 MNP5"}, {35, "1"}}},
        EdgeCase{"MonochromeDisplay",
                 {{6, "MONO"}, {31, "38400"}},
                 31,
                 [](const CallerRecord& c) {
                   EXPECT_FALSE(c.colourMode);
                   EXPECT_EQ(c.portSpeed, "38400");
                 },
                 36,
                 {{6, "MONO"}, {31, "38400"}}}),
    [](const ::testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

TEST(CallinfoBbs, MalformedFilesFail) {
  struct Case {
    std::map<int, std::string> changes;
    int code;
  };
  // A port line without a number gives 5; a number too large gives 6, as 40000 is above 32767 and
  // 1e12 above what 32 bits hold.
  const Case cases[] = {{{{29, ""}}, 5}, {{{29, "CO"}}, 5}, {{{8, "40000"}}, 6}, {{{16, "1e12"}}, 6}};
  for (const Case& c : cases) {
    std::optional<Failure> failure =
        testing::readFailure("CALLINFO.BBS", testing::dropFileText(shortCallinfo, c.changes, 30));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, c.code);
    EXPECT_EQ(failure->location, 20);
  }
}

}  // namespace
}  // namespace vinylorn
