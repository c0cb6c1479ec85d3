/*
 * Covers USERINFO.DAT, which is read on top of a DOOR.SYS in the same folder: DOOR.SYS supplies
 * the port, node and security level, and USERINFO.DAT the caller's own details. Writing changes
 * USERINFO.DAT alone. Further tests fill up a short file and check the range of the 16-bit lines.
 */
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::fixture;

TEST(UserinfoDat, ReadsOverDoorSysAndWritesOnlyItself) {
  for (bool lowerCaseAndLineFeeds : {false, true}) {
    SCOPED_TRACE(lowerCaseAndLineFeeds ? "lower case, LF" : "upper case, CR LF");
    DropFileRun run;
    std::string doorSys = fixture("door_sys/DOOR.SYS");
    std::string userinfo = fixture("userinfo_dat/USERINFO.DAT");
    // Only USERINFO.DAT gets bare line feeds. DOOR.SYS changes its name but keeps the fixture's
    // line ends.
    if (lowerCaseAndLineFeeds) userinfo = testing::withBareLineFeeds(userinfo);
    std::string doorSysName = lowerCaseAndLineFeeds ? "door.sys" : "DOOR.SYS";
    std::string userinfoName = lowerCaseAndLineFeeds ? "userinfo.dat" : "USERINFO.DAT";
    run.place(doorSysName, doorSys);
    run.place(userinfoName, userinfo);
    run.read("USERINFO.DAT");

    const CallerRecord& c = run.caller;
    EXPECT_EQ(c.dropFileType, DropFileType::UserinfoDat);
    // The path has the requested upper-case name even when the file on disk is lower case; the
    // write below must still reach that file.
    EXPECT_TRUE(endsWith(c.dropFilePath, "/USERINFO.DAT"));
    // From DOOR.SYS.
    EXPECT_EQ(c.comPort, 2);
    EXPECT_EQ(c.nodeNumber, 3);
    EXPECT_EQ(c.portSpeed, "115200");
    EXPECT_EQ(c.securityLevel, 110);
    EXPECT_TRUE(c.colourMode);
    // From USERINFO.DAT.
    EXPECT_EQ(c.callerName, "JOHN Q DOE");
    EXPECT_EQ(c.connectSpeed, "19200");
    EXPECT_TRUE(c.errorCorrected);
    EXPECT_EQ(c.logonTime, "11:20");
    // 11:20 is 11 * 60 + 20 = 680, so here the minute follows the logon time in the file.
    EXPECT_EQ(c.logonMinute, 680);
    EXPECT_EQ(c.minutesLeftOnEntry, 50);
    EXPECT_EQ(c.lastConference, 3);
    EXPECT_EQ(c.keptNumbers.at(11), 12);
    EXPECT_EQ(c.keptNumbers.at(13), -4);
    EXPECT_EQ(c.alias, "JQD");
    EXPECT_EQ(c.keptNumbers.at(17), 100000);
    EXPECT_EQ(c.keptNumbers.at(18), 7);
    EXPECT_EQ(c.lastScanDate, "03/12/95");

    run.caller.minutesLeft = 25;
    run.write();
    EXPECT_EQ(run.contentOf(userinfoName),
              (lowerCaseAndLineFeeds ? testing::withBareLineFeeds(fixture("userinfo_dat/USERINFO.DAT.expected"))
                                     : fixture("userinfo_dat/USERINFO.DAT.expected")));
    // DOOR.SYS was read for its values but must stay byte for byte the same.
    EXPECT_EQ(run.contentOf(doorSysName), doorSys);
  }
}

TEST(UserinfoDat, ShortFileComesBackWithNineteenLines) {
  // Five lines go in and nineteen come out: missing texts are written empty and missing numbers as
  // "0". Two lines of DOOR.SYS are enough for the read.
  testing::runEdgeCase({"ShortFile",
                        {{2, "LOCAL"}, {5, "y"}},
                        5,
                        [](CallerRecord& c) {
                          EXPECT_EQ(c.connectSpeed, "LOCAL");
                          EXPECT_FALSE(c.errorCorrected);
                          c.minutesLeft = 9;
                        },
                        19,
                        {{2, "LOCAL"},
                         {5, "N"},
                         {6, ""},
                         {8, "9"},
                         {10, "0"},
                         {11, "0"},
                         {13, "0"},
                         {15, ""},
                         {17, "0"},
                         {18, "0"},
                         {19, ""}}},
                       "USERINFO.DAT", {"JOHN DOE"}, {{"DOOR.SYS", testing::joinLines({"COM1:", "2400"})}});
}

TEST(UserinfoDat, SixteenBitLinesOverflow) {
  for (int line : {8, 10, 11, 13}) {
    DropFileRun run;
    // The read starts from DOOR.SYS, so a minimal one is placed to let it get as far as the line
    // under test.
    run.place("DOOR.SYS", testing::joinLines({"COM1:", "2400"}));
    run.place("USERINFO.DAT", testing::dropFileText({"JOHN DOE"}, {{line, "40000"}}, 19));
    try {
      run.read("USERINFO.DAT");
      // Records the failure without leaving the test, so the remaining lines are still tried.
      ADD_FAILURE() << line;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, 6);
      EXPECT_EQ(failure.location, 75);
    }
  }
}

}  // namespace
}  // namespace vinylorn
