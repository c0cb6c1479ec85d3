/*
 * Checks that a PCBoard node's binary records are read into a CallerRecord and written back,
 * through PCBOARD.SYS or USERS.SYS. The fixtures build records in memory at fixed offsets and
 * place them in the run's folder; a test reads by drop file name, changes the caller, writes, and
 * compares the files with the strings in memory. PCBOARD.SYS gives the caller's record number, and
 * PCBOARD.DAT gives the user file's path and a setting that can fill a blank flag. A string
 * changed after it was placed must be placed again before the read.
 */
#include <gtest/gtest.h>

#include "core/failure.h"
#include "core/little_endian.h"
#include "dropfiles/pcboard_files.h"
#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;

// A PCBoard node folder: PCBOARD.SYS, PCBOARD.DAT naming the user file, and
// a user file of two records with the caller in record 2.
struct PcboardBoard {
  DropFileRun run;
  // Filler letters instead of zeros make a stray write to an unassigned byte show up in the
  // whole-record comparisons. The caller's user record uses 'u' and the other user's record 'o',
  // so the records cannot be mistaken for each other.
  std::string sys = std::string(128, 'z');
  std::string user = std::string(400, 'u');

  PcboardBoard() {
    // Four flags of two characters each, "-1" for on and " 0" for off: local display on; printer,
    // page bell and caller alarm off.
    le::putText(sys, 0, 8, "-1 0 0 0");
    le::putText(sys, 8, 1, " ");
    le::putText(sys, 9, 2, "-1");
    le::putText(sys, 11, 1, "Y");
    le::putText(sys, 12, 1, "A");
    le::putText(sys, 13, 5, "38400");
    le::putText(sys, 18, 5, "14400");
    // Record numbers count from 1 and a user record has 400 bytes, so record 2 starts at (2 - 1) *
    // 400 = 400, where place() puts the caller.
    le::putInt16(sys, 23, 2);
    le::putText(sys, 25, 15, "JANE");
    // 600 minutes after midnight is 10:00, the same moment as the text at offset 56.
    le::putInt16(sys, 52, 600);
    le::putInt16(sys, 54, 5);
    le::putText(sys, 56, 5, "10:00");
    le::putInt16(sys, 63, 250);
    le::putText(sys, 80, 4, ".ENG");
    // 8 characters and 17 NULs fill the 25-byte field exactly, so none of the blanks that putText
    // pads with end up in it.
    le::putText(sys, 84, 25, std::string("JANE DOE") + std::string(17, '\0'));
    le::putInt16(sys, 109, 45);
    sys[111] = 3;
    sys[125] = '2';

    le::putText(user, 25, 24, "SPRINGFIELD");
    le::putText(user, 61, 13, "555-1111");
    le::putText(user, 74, 13, "555-2222");
    // Year, month, day: 950314 is read as 03-14-95.
    le::putText(user, 87, 6, "950314");
    le::putText(user, 98, 2, "YZ");
    le::putText(user, 101, 6, "950301");
    user[107] = 20;
    le::putInt16(user, 108, 77);
    user[110] = 24;
    le::putInt16(user, 111, 5);
    le::putInt16(user, 113, 9);
    le::putText(user, 123, 30, "A COMMENT");
    le::putText(user, 185, 6, "991231");
  }

  void placeDat(std::string_view line78 = "0", int lines = 119) {
    std::string dat;
    for (int i = 1; i <= lines; ++i) {
      if (i == 29)
        dat += (run.dir / "users").string();
      else if (i == 78)
        dat += line78;
      else
        dat += "line " + std::to_string(i);
      // The last line is terminated too, so the number of line ends equals the number of lines.
      dat += "\r\n";
    }
    run.place("PCBOARD.DAT", dat);
  }

  // Writes the current state of both strings to disk, so changes to sys or user must come before
  // this call. The names are lower case while the tests read "PCBOARD.SYS", which makes the tests
  // depend on a lookup that ignores case.
  void place(std::string_view line78 = "0") {
    run.place("pcboard.sys", sys);
    run.place("users", std::string(400, 'o') + user);
    placeDat(line78);
  }

  // Skips the 400 bytes of record 1, leaving the caller's record to compare with user.
  std::string userOnDisk() const { return run.contentOf("users").substr(400); }
};

TEST(PcboardSys, ReadsTheNodeRecordAndTheCallersUserRecord) {
  PcboardBoard board;
  board.place();
  board.run.read("PCBOARD.SYS");
  const CallerRecord& c = board.run.caller;
  EXPECT_EQ(c.dropFileType, DropFileType::PcboardSys);
  EXPECT_TRUE(c.localDisplay);
  EXPECT_FALSE(c.printerOn);
  EXPECT_FALSE(c.pageBell);
  EXPECT_FALSE(c.callerAlarm);
  EXPECT_EQ(c.sysopNextFlag, "");
  EXPECT_TRUE(c.errorCorrected);
  EXPECT_TRUE(c.colourMode);
  EXPECT_EQ(c.graphicsText, "Y");
  // Taken from offset 18, not from the 38400 at offset 13.
  EXPECT_EQ(c.connectSpeed, "14400");
  EXPECT_EQ(c.userRecordNumber, 2);
  EXPECT_EQ(c.firstName, "JANE");
  EXPECT_EQ(c.logonMinute, 600);
  EXPECT_EQ(c.logonTime, "10:00");
  // The record counts in kilobytes: 250 becomes 256000 bytes.
  EXPECT_EQ(c.downloadBytesAllowed, 250 * 1024);
  EXPECT_EQ(c.languageExt, ".ENG");
  EXPECT_EQ(c.callerName, "JANE DOE");  // NUL padding reads as blanks
  EXPECT_EQ(c.minutesLeftOnEntry, 45);
  EXPECT_EQ(c.nodeNumber, 3);
  EXPECT_EQ(c.comPort, 2);
  EXPECT_EQ(c.city, "SPRINGFIELD");
  EXPECT_EQ(c.dataPhone, "555-1111");
  EXPECT_EQ(c.homePhone, "555-2222");
  EXPECT_EQ(c.lastCallDate, "03-14-95");
  EXPECT_EQ(c.expertMode, "Y");
  EXPECT_EQ(c.defaultProtocol, "Z");
  EXPECT_EQ(c.securityLevel, 20);
  EXPECT_EQ(c.timesOn, 77);
  EXPECT_EQ(c.pageLength, 24);
  EXPECT_EQ(c.uploads, 5);
  EXPECT_EQ(c.downloads, 9);
  // The comment keeps its padding, 9 characters and 21 blanks for the 30-byte field, while the
  // name and city come back trimmed.
  EXPECT_EQ(c.comment, "A COMMENT" + std::string(21, ' '));
}

TEST(PcboardSys, UntouchedCallWritesBothRecordsBackByteForByte) {
  PcboardBoard board;
  board.place();
  board.run.read("PCBOARD.SYS");
  CallerRecord& c = board.run.caller;
  // The same figures the record already holds at offsets 54 and 109. The writer stores both, so
  // other values would change the bytes compared below.
  c.minutesUsed = 5;
  c.minutesLeft = 45;
  board.run.write();
  EXPECT_EQ(board.run.contentOf("pcboard.sys"), board.sys);
  EXPECT_EQ(board.userOnDisk(), board.user);
  // Record 1 belongs to another user and must survive the rewrite of record 2.
  EXPECT_EQ(board.run.contentOf("users").substr(0, 400), std::string(400, 'o'));
}

// A name and a city holding terminal sequences: plain text in the door, the
// board's own bytes in both records afterwards.
TEST(PcboardSys, SequencesInTextsArePlainInTheDoorAndKeptInTheRecords) {
  PcboardBoard board;
  le::putText(board.sys, 25, 15, "JANE\x1b[2J");
  le::putText(board.sys, 84, 25, "JANE\x1b]2;OWNED\x07 DOE");
  le::putText(board.user, 25, 24, "SPRING\x1b[5mFIELD");
  board.place();
  board.run.read("PCBOARD.SYS");
  CallerRecord& c = board.run.caller;
  // In PCBOARD.SYS texts each control character becomes a question mark, so the length stays the
  // same.
  EXPECT_EQ(c.firstName, "JANE?[2J");
  EXPECT_EQ(c.callerName, "JANE?]2;OWNED? DOE");
  // The user record's city gets a blank in place of the escape character, not a question mark.
  EXPECT_EQ(c.city, "SPRING [5mFIELD");
  c.minutesUsed = 5;
  c.minutesLeft = 45;
  board.run.write();
  // The caller now holds the replaced texts, so writing those would lose the escape bytes. Fields
  // the door did not change must come back as they were stored.
  EXPECT_EQ(board.run.contentOf("pcboard.sys"), board.sys);
  EXPECT_EQ(board.userOnDisk(), board.user);
}

TEST(PcboardSys, WritesTheCallsFiguresAndTheSysopsChanges) {
  PcboardBoard board;
  board.sys[11] = '7';  // no graphics: written back as "N"
  // A negative limit has to survive the trip through bytes and back to kilobytes with its sign.
  le::putInt16(board.sys, 63, -250);
  board.place();
  board.run.read("PCBOARD.SYS");
  CallerRecord& c = board.run.caller;
  EXPECT_FALSE(c.colourMode);
  c.printerOn = true;
  c.sysopNextFlag = "X";
  c.minutesUsed = 12;
  c.minutesLeft = 30;
  c.securityLevel = 21;
  board.run.write();

  std::string sys = board.run.contentOf("pcboard.sys");
  // Turning the printer on changes characters 2 and 3 from " 0" to "-1", and the flag X lands in
  // character 8, which was blank.
  EXPECT_EQ(sys.substr(0, 9), "-1-1 0 0X");
  EXPECT_EQ(sys[11], 'N');
  EXPECT_EQ(le::getInt16(sys, 54), 12);
  EXPECT_EQ(le::getInt16(sys, 63), -250);
  EXPECT_EQ(le::getInt16(sys, 109), 30);
  std::string user = board.userOnDisk();
  // The level is one unsigned byte; the cast keeps levels above 127 from comparing as negative
  // where char is signed.
  EXPECT_EQ(static_cast<unsigned char>(user[107]), 21);
  EXPECT_EQ(user.substr(87, 6), "950314");
}

TEST(PcboardSys, SecurityLevelOutsideAByteStopsBeforeAnythingIsWritten) {
  PcboardBoard board;
  board.place();
  board.run.read("PCBOARD.SYS");
  // One more than a byte can hold. The level belongs to the user record, yet PCBOARD.SYS must be
  // unchanged too, so the range check has to run before the first file is written.
  board.run.caller.securityLevel = 256;
  try {
    board.run.write();
    FAIL();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, code::illegalFunctionCall);
  }
  EXPECT_EQ(board.run.contentOf("pcboard.sys"), board.sys);
  EXPECT_EQ(board.userOnDisk(), board.user);
}

TEST(PcboardSys, LongerFilesKeepTheirTail) {
  PcboardBoard board;
  board.place();
  // 128 bytes of record and 16 more make 144; the writer must replace the record without cutting
  // the file down to it.
  std::string longer = board.sys + std::string(16, 't');
  board.run.place("pcboard.sys", longer);
  board.run.read("PCBOARD.SYS");
  board.run.caller.minutesUsed = 5;
  board.run.caller.minutesLeft = 45;
  board.run.write();
  EXPECT_EQ(board.run.contentOf("pcboard.sys"), longer);
}

// Each block has its own board, so files from one case cannot affect the next. Trouble with the
// drop file itself arrives as a DropFileStop, while a PCBOARD.DAT that ends early arrives as a
// Failure.
TEST(PcboardSys, StopsOfTheReader) {
  {
    PcboardBoard board;
    // Empty text leaves five blanks in the field, which is a stop of its own and not a local call.
    le::putText(board.sys, 18, 5, "");
    board.place();
    try {
      board.run.read("PCBOARD.SYS");
      FAIL();
    } catch (const DropFileStop& stop) {
      EXPECT_EQ(stop.kind, DropFileStop::Kind::BlankConnectSpeed);
    }
  }
  {
    PcboardBoard board;
    board.place();
    // 100 bytes are fewer than the 128 of a full record.
    board.run.place("pcboard.sys", board.sys.substr(0, 100));
    EXPECT_THROW(board.run.read("PCBOARD.SYS"), DropFileStop);
  }
  {
    // A bare run without a board, so the folder has no PCBOARD.SYS.
    DropFileRun run;
    try {
      run.read("PCBOARD.SYS");
      FAIL();
    } catch (const DropFileStop& stop) {
      EXPECT_EQ(stop.kind, DropFileStop::Kind::Missing);
      EXPECT_EQ(stop.lineCode, 50);
    }
  }
  {
    PcboardBoard board;
    board.place();
    board.placeDat("0", 118);
    try {
      board.run.read("PCBOARD.SYS");
      FAIL();
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, code::inputPastEnd);
    }
  }
}

TEST(PcboardSys, LocalSpeedAndNodeZero) {
  PcboardBoard board;
  // Mixed case on disk, upper case in the caller, so door code has one spelling to test for.
  le::putText(board.sys, 18, 5, "Local");
  board.sys[111] = 0;
  board.place();
  board.run.read("PCBOARD.SYS");
  EXPECT_EQ(board.run.caller.connectSpeed, "LOCAL");
  EXPECT_EQ(board.run.caller.nodeNumber, 0);
}

// IcyBoard writes the port as a binary number where PCBoard writes its digit.
TEST(PcboardSys, ThePortByteAsADigitOrAsABinaryNumber) {
  // Covers both notations: '2' and the byte 2 both mean port 2, while '0', a blank and a NUL all
  // mean 0. The byte 15 shows that binary ports may go beyond one digit.
  const struct {
    char byte;
    int port;
  } cases[] = {{'1', 1}, {'2', 2}, {'0', 0}, {' ', 0}, {'\x01', 1}, {'\x02', 2}, {'\x0f', 15}, {'\0', 0}};
  for (const auto& c : cases) {
    // Traces the byte as a number because several of these are not printable.
    SCOPED_TRACE(static_cast<int>(c.byte));
    PcboardBoard board;
    board.sys[125] = c.byte;
    le::putText(board.sys, 18, 5, "Local");
    board.place();
    board.run.read("PCBOARD.SYS");
    EXPECT_EQ(board.run.caller.comPort, c.port);
    board.run.write();
    // Three different bytes read as port 0, so the number alone cannot tell which one was there;
    // the original byte must be kept.
    EXPECT_EQ(board.run.contentOf("pcboard.sys")[125], c.byte);
  }
}

TEST(PcboardDat, ExitToDosSettingSetsABlankSysopFlagOnly) {
  struct Case {
    char flag;
    const char* line78;
    const char* expected;
  } cases[] = {{' ', "-1", "X"}, {' ', "0", ""}, {'N', "-1", "N"}};
  for (const auto& c : cases) {
    PcboardBoard board;
    board.sys[8] = c.flag;
    board.place(c.line78);
    board.run.read("PCBOARD.SYS");
    EXPECT_EQ(board.run.caller.sysopNextFlag, c.expected) << c.flag << " " << c.line78;
  }
}

TEST(PcboardDat, PcbdatNamesItsPath) {
  PcboardBoard board;
  board.place("0");
  std::string dat = board.run.contentOf("PCBOARD.DAT");
  board.run.place("other.dat", dat.replace(dat.find("\r\n0\r\n"), 5, "\r\n-1\r\n"));
  board.run.environment.set("PCBDAT", (board.run.dir / "other.dat").string());
  board.run.read("PCBOARD.SYS");
  EXPECT_EQ(board.run.caller.sysopNextFlag, "X");
}

TEST(PcboardDat, AboveSixtyFourKilobytesIsRefusedUnread) {
  PcboardBoard board;
  board.place();
  // The original text stays in front, so the file would be read normally if its size were not
  // checked.
  board.run.place("PCBOARD.DAT", board.run.contentOf("PCBOARD.DAT") + std::string(64 * 1024, 'x'));
  try {
    board.run.read("PCBOARD.SYS");
    ADD_FAILURE() << "read";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, 14);
    EXPECT_EQ(failure.location, 51);
  }
}

// USERS.SYS beside PCBOARD.SYS, in both record lengths.
struct UsersBoard : PcboardBoard {
  std::string users;

  // A length of 0 means the one that fits the version: 258 bytes below 1500, otherwise 285.
  // Passing a length lets a test contradict the version.
  explicit UsersBoard(std::int16_t version, std::size_t length = 0) {
    users = std::string(length ? length : (version < 1500 ? 258 : 285), 'q');
    le::putInt16(users, 0, version);
    le::putText(users, 40, 26, std::string("MARY MAJOR") + std::string(16, '\0'));
    le::putText(users, 66, 25, "SHELBYVILLE");
    le::putText(users, 104, 14, "555-3333");
    le::putText(users, 118, 14, "555-4444");
    users[140] = 1;
    users[141] = 'X';
    le::putInt16(users, 145, 30);
    le::putInt16(users, 147, 12);
    users[149] = 23;
    le::putInt16(users, 150, 4);
    le::putInt16(users, 152, 6);
    le::putInt32(users, 154, 100000);
    le::putText(users, 158, 31, "HELLO");
    le::putInt16(users, 220, 15);
    le::putInt16(users, 226, 2);
    le::putInt32(users, 228, 2000000);
    le::putInt32(users, 232, 3000000);
    users[236] = 0;
    le::putInt32(users, 250, 70);
    le::putInt32(users, 254, 8);
    // The alias switch at 258 and the 26-byte alias at 259 fill the long record up to 259 + 26 =
    // 285; in a short one these writes would be out of range.
    if (users.size() >= 285) {
      users[258] = 'Y';
      le::putText(users, 259, 26, "MM");
    }
    // The board is already on disk when the constructor returns, so a test that changes users
    // afterwards must place users.sys again.
    place();
    run.place("users.sys", users);
  }
};

TEST(UsersSys, ReadsBothRecordLengths) {
  for (std::int16_t version : {std::int16_t{145}, std::int16_t{1500}}) {
    UsersBoard board(version);
    board.run.read("USERS.SYS");
    const CallerRecord& c = board.run.caller;
    EXPECT_EQ(c.dropFileType, DropFileType::UsersSys);
    EXPECT_EQ(c.usersSysVersion, version);
    EXPECT_EQ(c.usersSysImage.size(), version < 1500 ? 258u : 285u);
    EXPECT_EQ(c.callerName, "MARY MAJOR");
    EXPECT_EQ(c.city, "SHELBYVILLE");
    EXPECT_EQ(c.expertMode, "Y");
    EXPECT_EQ(c.securityLevel, 30);
    EXPECT_EQ(c.timesOn, 12);
    EXPECT_EQ(c.downloadBytesToday, 100000);
    EXPECT_EQ(c.comment, "HELLO");
    EXPECT_EQ(c.messagesRead, 70);
    EXPECT_EQ(c.alias, version < 1500 ? "" : "MM");
    EXPECT_EQ(c.languageExt, "");  // not taken from PCBOARD.SYS for this format
    // USERS.SYS supplies the name and city here, but this date still comes from the caller's
    // record in the user file.
    EXPECT_EQ(c.lastCallDate, "03-14-95");
  }
}

// The file's size has the last word over its version number: with 258 bytes there is no alias to
// read.
TEST(UsersSys, LongVersionInAShortFileReadsTheShortRecord) {
  UsersBoard board(1500, 258);
  board.run.read("USERS.SYS");
  EXPECT_EQ(board.run.caller.usersSysImage.size(), 258u);
  EXPECT_EQ(board.run.caller.alias, "");
}

TEST(UsersSys, ExpertByteAndAliasSwitch) {
  // Only 1 was seen to mean expert; 2 shows that the test is not simply for a non-zero byte.
  for (int expert : {0, 2}) {
    UsersBoard board(145);
    board.users[140] = static_cast<char>(expert);
    board.run.place("users.sys", board.users);
    board.run.read("USERS.SYS");
    EXPECT_EQ(board.run.caller.expertMode, "N");
  }
  UsersBoard board(1500);
  // With the switch off the stored "MM" is ignored on reading, and the write blanks all 26 bytes
  // of it.
  board.users[258] = '0';
  board.run.place("users.sys", board.users);
  board.run.read("USERS.SYS");
  EXPECT_EQ(board.run.caller.alias, "");
  board.run.write();
  EXPECT_EQ(board.run.contentOf("users.sys").substr(259, 26), std::string(26, ' '));
}

TEST(UsersSys, WritesAllThreeFilesWithTheCallsFigures) {
  UsersBoard board(1500);
  board.run.read("USERS.SYS");
  CallerRecord& c = board.run.caller;
  c.sysopTimeAdjust = -5;
  c.expirationDate = "951231";
  board.run.now.hour = 11;
  board.run.now.minute = 7;
  board.run.write();

  std::string users = board.run.contentOf("users.sys");
  ASSERT_EQ(users.size(), 285u);
  EXPECT_EQ(users[39], 1);
  EXPECT_EQ(users.substr(134, 6), "11:07 ");
  // The stored 15 minutes plus the adjustment of -5.
  EXPECT_EQ(le::getInt16(users, 220), 10);
  // 35063 does not fit a signed 16-bit field and reads as 35063 - 65536 = -30473, hence the cast.
  EXPECT_EQ(static_cast<std::uint16_t>(le::getInt16(users, 222)), 35063);  // the low 16 bits
  EXPECT_EQ(users.substr(40, 26), board.users.substr(40, 26));             // the name is not written
  // The user file gets the USERS.SYS data.
  EXPECT_EQ(board.userOnDisk().substr(25, 24), std::string("SHELBYVILLE") + std::string(13, ' '));
  EXPECT_EQ(board.run.contentOf("pcboard.sys").substr(80, 4), ".ENG");  // language not written
}

TEST(UsersSys, SequencesInTheNameAndAliasArePlainInTheDoorAndKeptInTheRecord) {
  UsersBoard board(1500);
  le::putText(board.users, 40, 26, "MARY\x1b]2;OWNED\x07");
  le::putText(board.users, 259, 26, "M\x1b[2JM");
  board.run.place("users.sys", board.users);
  board.run.read("USERS.SYS");
  EXPECT_EQ(board.run.caller.callerName, "MARY?]2;OWNED?");
  EXPECT_EQ(board.run.caller.alias, "M?[2JM");
  board.run.write();
  EXPECT_EQ(board.run.contentOf("users.sys").substr(40, 26), board.users.substr(40, 26));
  // The alias goes back with its escape byte, although the caller holds "M?[2JM".
  EXPECT_EQ(board.run.contentOf("users.sys").substr(259, 26), board.users.substr(259, 26));
}

TEST(UsersSys, ExpirationDayNumbers) {
  // Day 1 is 1 January 1900: 96 years of 365 days and 23 leap days give 35063 for 31 December
  // 1995. The second date is 31 + 29 + 1 = 61 days later, across a leap day. An empty date gives
  // 0.
  EXPECT_EQ(expirationDayNumber("951231"), 35063);
  EXPECT_EQ(expirationDayNumber("960301"), 35124);
  EXPECT_EQ(expirationDayNumber(""), 0);
}

TEST(UsersSys, DeleteFlagOutsideAByteStopsAfterTheOtherFiles) {
  UsersBoard board(145);
  board.run.read("USERS.SYS");
  // Too large for a byte, but unlike the security level it is noticed late: the printer flag has
  // already reached PCBOARD.SYS when the write fails, while USERS.SYS is still untouched.
  board.run.caller.deleteFlag = 300;
  board.run.caller.printerOn = true;
  EXPECT_THROW(board.run.write(), Failure);
  EXPECT_EQ(board.run.contentOf("pcboard.sys").substr(2, 2), "-1");
  EXPECT_EQ(board.run.contentOf("users.sys"), board.users);
}

TEST(UsersSys, ShortPcboardSysIsItsOwnStop) {
  UsersBoard board(145);
  // Reading USERS.SYS also needs PCBOARD.SYS, and a short one is reported differently from a fault
  // in USERS.SYS itself.
  board.run.place("pcboard.sys", std::string(50, ' '));
  try {
    board.run.read("USERS.SYS");
    FAIL();
  } catch (const DropFileStop& stop) {
    EXPECT_EQ(stop.kind, DropFileStop::Kind::PcboardSysShort);
  }
}

}  // namespace
}  // namespace vinylorn
