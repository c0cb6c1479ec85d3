/*
 * Checks that a DOOR.SYS file turns into the expected caller record and goes back to disk with the
 * board's own values still in place. Each test puts a file in a fresh temporary folder through
 * DropFileRun, reads it by an upper-case path and inspects the record or the failure. Where the
 * read succeeds, the record is then written back and the file compared. A whole fixture file
 * covers the fields together, while the edge and failure cases start from two port lines and
 * change single lines by their 1-based number. The read has to come before the write, which works
 * from the record the read filled.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/failure.h"
#include "core/text.h"
#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::fixture;

// bareLineFeeds strips the carriage returns from the input and from the expected output alike, so
// the write has to keep the line ends it found instead of settling on CR LF.
struct FixtureCase {
  const char* nameOnDisk;
  bool bareLineFeeds;
};

class DoorSysFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(DoorSysFixture, ReadsEveryLineAndWritesTheFileBack) {
  DropFileRun run;
  std::string content = fixture("door_sys/DOOR.SYS");
  if (GetParam().bareLineFeeds) content = testing::withBareLineFeeds(content);
  // The file is stored under its on-disk name but asked for as DOOR.SYS, so the door.sys case
  // passes only if the reader finds names that differ in case.
  run.place(GetParam().nameOnDisk, content);
  run.read("DOOR.SYS");

  const CallerRecord& c = run.caller;
  EXPECT_EQ(c.dropFileType, DropFileType::DoorSys);
  // The port text stays as written, colon included, while the number is parsed out of it: "COM2:"
  // gives 2. A usable port number leaves localMode false.
  EXPECT_EQ(c.comPortText, "COM2:");
  EXPECT_EQ(c.comPort, 2);
  EXPECT_FALSE(c.localMode);
  EXPECT_EQ(c.connectSpeed, "38400");
  EXPECT_EQ(c.dataBits, 8);
  EXPECT_EQ(c.nodeNumber, 3);
  EXPECT_EQ(c.portSpeed, "115200");
  EXPECT_TRUE(c.localDisplay);
  EXPECT_FALSE(c.printerOn);
  EXPECT_TRUE(c.pageBell);
  EXPECT_FALSE(c.callerAlarm);
  EXPECT_EQ(c.callerName, "Jane Doe");
  EXPECT_EQ(c.city, "Springfield, IL");
  EXPECT_EQ(c.homePhone, "555-123-4567");
  EXPECT_EQ(c.dataPhone, "555-765-4321");
  EXPECT_EQ(c.password, "SECRET");
  EXPECT_EQ(c.securityLevel, 110);
  EXPECT_EQ(c.timesOn, 42);
  EXPECT_EQ(c.lastCallDate, "03-14-95");
  EXPECT_EQ(c.keptLines.at(18), "3600");
  EXPECT_EQ(c.minutesLeftOnEntry, 60);
  EXPECT_EQ(c.graphicsText, "GR");
  // This follows from graphicsText: GR here and RIP in the edge cases give colour, NG does not.
  EXPECT_TRUE(c.colourMode);
  EXPECT_EQ(c.pageLength, 24);
  EXPECT_EQ(c.expertMode, "N");
  EXPECT_EQ(c.conferencesJoined, "1,2,3");
  EXPECT_EQ(c.conference, "2");
  EXPECT_EQ(c.expirationDate, "12/31/99");
  EXPECT_EQ(c.userRecordNumber, 17);
  EXPECT_EQ(c.defaultProtocol, "Z");
  EXPECT_EQ(c.uploads, 5);
  EXPECT_EQ(c.downloads, 12);
  EXPECT_EQ(c.downloadKToday, 100);
  EXPECT_EQ(c.downloadKLimit, 2048);
  EXPECT_EQ(c.birthDate, "01/01/70");
  EXPECT_EQ(c.alias, "JDOE");
  EXPECT_TRUE(c.errorCorrected);
  EXPECT_EQ(c.defaultColor, 7);
  EXPECT_EQ(c.timeCredits, 0);
  EXPECT_EQ(c.lastScanDate, "03/13/95");
  EXPECT_EQ(c.logonTime, "10:15");
  // The minute of the day, worked out from logonTime: 10 * 60 + 15 = 615.
  EXPECT_EQ(c.logonMinute, 615);
  EXPECT_EQ(c.lastCallTime, "09:00");
  EXPECT_EQ(c.filesPerDayLimit, 10);
  EXPECT_EQ(c.filesToday, 2);
  EXPECT_EQ(c.uploadKTotal, 1500);
  EXPECT_EQ(c.downloadKTotal, 3000);
  EXPECT_EQ(c.comment, "a comment");
  EXPECT_EQ(c.doorsOpened, 4);
  EXPECT_EQ(c.messagesLeft, 9);

  // The read put 60 into minutesLeftOnEntry. The time written back comes from minutesLeft, so a
  // different value, 45, shows which of the two reaches the file.
  run.caller.minutesLeft = 45;
  run.write();
  EXPECT_EQ(run.contentOf(GetParam().nameOnDisk),
            (GetParam().bareLineFeeds ? testing::withBareLineFeeds(fixture("door_sys/DOOR.SYS.expected"))
                                      : fixture("door_sys/DOOR.SYS.expected")));
  // With door.sys on disk, the write must go to that file. Writing to the configured upper-case
  // path would leave a second file beside it on a case-sensitive file system, and the board would
  // go on reading the old one.
  EXPECT_EQ(run.dir.exists("DOOR.SYS"), std::string(GetParam().nameOnDisk) == "DOOR.SYS");
}

// Line ends and name case vary one at a time. The combination of a lower-case name with bare line
// feeds is covered by the bare line feed test further down.
INSTANTIATE_TEST_SUITE_P(LineEndsAndNames, DoorSysFixture,
                         ::testing::Values(FixtureCase{"DOOR.SYS", false}, FixtureCase{"DOOR.SYS", true},
                                           FixtureCase{"door.sys", false}));

// The lines a board always writes; the cases change the rest.
const std::vector<std::string> shortDoorSys = {"COM1:", "2400"};

// Builds a file of lineCount lines. A line found in changes wins over the base, and lines past the
// second that are not changed come out empty, so a case has to name the lines it depends on.
std::string doorSys(const std::map<int, std::string>& changes, int lineCount = 31) {
  return testing::dropFileText(shortDoorSys, changes, lineCount);
}

using testing::EdgeCase;

class DoorSysEdges : public ::testing::TestWithParam<EdgeCase> {};

// runEdgeCase reads the made file, runs the check on the record, writes it back and then compares
// the line count and the lines listed in the case.
TEST_P(DoorSysEdges, ReadAndWrittenBack) { testing::runEdgeCase(GetParam(), "DOOR.SYS", shortDoorSys); }

INSTANTIATE_TEST_SUITE_P(Cases, DoorSysEdges,
                         ::testing::Values(EdgeCase{"LocalPort",
                                                    {{1, "local"}},
                                                    31,
                                                    [](const CallerRecord& c) {
                                                      EXPECT_EQ(c.comPortText, "COM0:");
                                                      EXPECT_EQ(c.comPort, 0);
                                                      EXPECT_TRUE(c.localMode);
                                                      EXPECT_EQ(c.connectSpeed, "LOCAL");
                                                    },
                                                    32,
                                                    {{1, "COM0:"}, {2, "2400"}}},
                                           EdgeCase{"PortOutOfRangeKeepsTheSpeedLine",
                                                    {{1, "COM16:"}, {2, "14400"}},
                                                    31,
                                                    [](const CallerRecord& c) {
                                                      // 16 is just past the highest port accepted here,
                                                      // 15. The call is treated as local instead of
                                                      // failing, and both the port text and the speed line
                                                      // survive the write unchanged.
                                                      EXPECT_EQ(c.comPort, 0);
                                                      EXPECT_TRUE(c.localMode);
                                                      EXPECT_EQ(c.connectSpeed, "LOCAL");
                                                    },
                                                    32,
                                                    {{1, "COM16:"}, {2, "14400"}}},
                                           EdgeCase{"GoodPortIsNotLocal",
                                                    {{1, "COM15"}},
                                                    31,
                                                    [](const CallerRecord& c) {
                                                      // The upper edge of the range. The colon is
                                                      // optional: "COM15" parses to 15 and is written back
                                                      // without one.
                                                      EXPECT_EQ(c.comPort, 15);
                                                      EXPECT_FALSE(c.localMode);
                                                      EXPECT_EQ(c.connectSpeed, "2400");
                                                    },
                                                    32,
                                                    {{1, "COM15"}}},
                                           EdgeCase{"EmptyDateAndShortFile",
                                                    {},
                                                    20,
                                                    [](const CallerRecord& c) {
                                                      EXPECT_EQ(c.lastCallDate, "");
                                                      EXPECT_EQ(c.logonTime, "10:25");
                                                      EXPECT_EQ(c.logonMinute, 625);
                                                      EXPECT_EQ(c.uploads, 0);
                                                    },
                                                    32,
                                                    {{17, ""}, {28, "0"}, {32, ""}}},
                                           EdgeCase{"GraphicsNgIsPlain",
                                                    {{20, "ng"}, {38, "y"}},
                                                    38,
                                                    [](const CallerRecord& c) {
                                                      EXPECT_EQ(c.graphicsText, "NG");
                                                      EXPECT_FALSE(c.colourMode);
                                                      EXPECT_FALSE(c.errorCorrected);
                                                    },
                                                    32,
                                                    {{20, "NG"}}},
                                           EdgeCase{"RipIsColour",
                                                    {{20, "RIP"}},
                                                    31,
                                                    [](const CallerRecord& c) { EXPECT_TRUE(c.colourMode); },
                                                    32,
                                                    {{20, "RIP"}}},
                                           EdgeCase{
                                               "Line33WithoutLine34",
                                               {{33, "kept"}},
                                               33,
                                               [](const CallerRecord& c) { EXPECT_EQ(c.keptLines.at(33), "kept"); },
                                               33,
                                               {{33, "kept"}}},
                                           EdgeCase{"LongFormWithBlanksAroundValues",
                                                    {{33, "a"}, {34, "b"}, {38, "N"}, {44, "  13:05  "}, {19, " 75 "}},
                                                    44,
                                                    [](const CallerRecord& c) {
                                                      // Blanks around a value are dropped on reading and
                                                      // do not come back: "  13:05  " is written as
                                                      // "13:05".
                                                      EXPECT_EQ(c.logonTime, "13:05");
                                                      EXPECT_EQ(c.minutesLeftOnEntry, 75);
                                                    },
                                                    52,
                                                    {{34, "b"}, {38, "N"}, {44, "13:05"}, {19, "0"}, {52, "0"}}}),
                         [](const ::testing::TestParamInfo<EdgeCase>& p) { return std::string(p.param.name); });

// Changes apply to the 31-line base file, and code is the failure code the read must give: 5 for a
// port line that is too short, 6 for a number too large for its field.
struct FailureCase {
  const char* name;
  std::map<int, std::string> changes;
  int code;
};

class DoorSysFailures : public ::testing::TestWithParam<FailureCase> {};

// Some boards write LF line ends and "Never." for a caller's first call: the
// file comes back with the same line ends and the date as it was.
TEST(DoorSys, BareLineFeedsAndADateOfNoFormStayAsTheBoardWroteThem) {
  for (const char* date : {"Never.", "", "1/2/2027"}) {
    SCOPED_TRACE(date);
    DropFileRun run;
    run.place("door.sys", testing::withBareLineFeeds(doorSys({{17, date}, {33, "/bbs/"}, {34, "/bbs/"}}, 52)));
    run.read("DOOR.SYS");
    EXPECT_EQ(run.caller.lastCallDate, date);
    run.write();
    const std::string written = run.contentOf("door.sys");
    EXPECT_EQ(written.find('\r'), std::string::npos);
    const std::vector<std::string> lines = splitLines(written);
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[16], date);
  }
}

// readFailure returns the thrown failure or nothing, so the first assertion separates a read that
// wrongly succeeds from one that fails with another code.
TEST_P(DoorSysFailures, StopTheRead) {
  std::optional<Failure> failure = testing::readFailure("DOOR.SYS", doorSys(GetParam().changes));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, GetParam().code);
  // The same number that a missing DOOR.SYS reports as its line code; it names the format and does
  // not vary with the line at fault.
  EXPECT_EQ(failure->location, 30);
}

// 3000000000 is above the signed 32-bit maximum of 2147483647. A port of 40000 is a failure,
// whereas COM16 in the edge cases merely falls back to local.
INSTANTIATE_TEST_SUITE_P(Cases, DoorSysFailures,
                         ::testing::Values(FailureCase{"EmptyPortLine", {{1, ""}}, 5},
                                           FailureCase{"TwoCharacterPortLine", {{1, "CO"}}, 5},
                                           FailureCase{"NodeTooLarge", {{4, "99999"}}, 6},
                                           FailureCase{"SecurityTooLarge", {{15, "3000000000"}}, 6},
                                           FailureCase{"PortTooLarge", {{1, "COM40000"}}, 6}),
                         [](const ::testing::TestParamInfo<FailureCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace vinylorn
