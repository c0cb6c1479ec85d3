/*
 * Checks what the drop file formats share: picking the format from the path, finding the file on
 * disk, refusing what cannot be used, and splitting content into lines. A read that cannot start
 * throws DropFileStop with a kind and, for a missing file, the format's line code; content that is
 * refused throws Failure with a code and location. Several tests look at the record after such a
 * throw, since the read fills in the format before it opens the file. Each case uses its own
 * DropFileRun, so no files or record fields carry over.
 */
#include <gtest/gtest.h>

#include "dropfiles/drop_file.h"
#include "platform/files.h"
#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;

struct NameCase {
  const char* path;
  DropFileType type;
};

// The match ignores case and covers the file name alone. A folder called door.sys does not make
// PCBOARD.SYS a DOOR.SYS, and a folder called DORINFO does not make node1.def a DORINFO file.
TEST(DropFileTypeFor, LooksOnlyAtTheEndOfThePath) {
  const NameCase cases[] = {
      {"C:\\PCB\\PCBOARD.SYS", DropFileType::PcboardSys},
      {"/bbs/door.sys/PCBOARD.SYS", DropFileType::PcboardSys},
      {"/bbs/users.sys", DropFileType::UsersSys},
      {"/bbs/node1/DOOR.SYS", DropFileType::DoorSys},
      {"/bbs/node1/door32.sys", DropFileType::Door32Sys},
      {"CALLINFO.BBS", DropFileType::CallinfoBbs},
      {"/bbs/DORINFO1.DEF", DropFileType::DorinfoDef},
      {"/bbs/dorinfo.def", DropFileType::DorinfoDef},
      {"/bbs/DORINFO/node1.def", DropFileType::None},
      {"/bbs/SFDOORS.DAT", DropFileType::SfdoorsDat},
      {"/bbs/USERINFO.DAT", DropFileType::UserinfoDat},
      {"/bbs/GTUSER.BBS", DropFileType::GtuserBbs},
      {"/bbs/TRIBBS.SYS", DropFileType::TribbsSys},
      {"/bbs/CHAIN.TXT", DropFileType::None},
      {"", DropFileType::None},
  };
  for (const NameCase& c : cases) EXPECT_EQ(dropFileTypeFor(c.path), c.type) << c.path;
}

// No CHAIN.TXT is placed, yet the stop is UnknownName and not Missing: the name is judged before
// the disk is looked at.
TEST(ReadDropFile, UnknownNameStopsWithoutReading) {
  DropFileRun run;
  try {
    run.read("CHAIN.TXT");
    FAIL() << "read succeeded";
  } catch (const DropFileStop& stop) {
    EXPECT_EQ(stop.kind, DropFileStop::Kind::UnknownName);
  }
  EXPECT_EQ(run.caller.dropFileType, DropFileType::None);
}

struct MissingCase {
  const char* name;
  DropFileType type;
  int lineCode;
};

// The record's type is checked after the throw, so the format has to be set before the file is
// looked for.
TEST(ReadDropFile, MissingFileStopsWithTheFormatsLineCode) {
  const MissingCase cases[] = {
      {"DOOR.SYS", DropFileType::DoorSys, 30},
      {"CALLINFO.BBS", DropFileType::CallinfoBbs, 20},
      {"DORINFO2.DEF", DropFileType::DorinfoDef, 40},
      {"SFDOORS.DAT", DropFileType::SfdoorsDat, 120},
      {"GTUSER.BBS", DropFileType::GtuserBbs, 45},
      {"TRIBBS.SYS", DropFileType::TribbsSys, 73},
      {"DOOR32.SYS", DropFileType::Door32Sys, 32},
      // USERINFO.DAT reads the DOOR.SYS beside it first.
      {"USERINFO.DAT", DropFileType::DoorSys, 30},
  };
  for (const MissingCase& c : cases) {
    DropFileRun run;
    try {
      run.read(c.name);
      // Records the failure and lets the loop go on; FAIL() would return from the test and skip
      // the remaining formats.
      ADD_FAILURE() << c.name << " read";
    } catch (const DropFileStop& stop) {
      EXPECT_EQ(stop.kind, DropFileStop::Kind::Missing) << c.name;
      EXPECT_EQ(stop.lineCode, c.lineCode) << c.name;
      EXPECT_EQ(run.caller.dropFileType, c.type) << c.name;
    }
  }
}

TEST(ReadDropFile, UserinfoWithoutItsOwnFileStopsAfterDoorSys) {
  DropFileRun run;
  run.place("door.sys", "COM1:\r\n2400\r\n");
  try {
    run.read("USERINFO.DAT");
    FAIL() << "read succeeded";
  } catch (const DropFileStop& stop) {
    // 75 belongs to USERINFO.DAT itself. A missing DOOR.SYS would have given 30, so this shows the
    // stop came from the second file.
    EXPECT_EQ(stop.lineCode, 75);
  }
  // Although DOOR.SYS is consulted on the way, the record's path must still name the configured
  // file after the stop.
  EXPECT_TRUE(endsWith(run.caller.dropFilePath, "USERINFO.DAT"));
}

TEST(ReadDropFile, FindsTheFileWhenFolderAndNameDifferInCase) {
  DropFileRun run;
  std::filesystem::create_directories(run.dir / "Node1");
  // Twenty lines are the fewest a DOOR.SYS may have without being refused as cut short.
  run.place("Node1/door.sys", testing::dropFileText({"COM1:", "2400"}, {}, 20));
  // DropFileRun puts the whole path in upper case, so both NODE1 and the folders above it have to
  // be matched to their real spelling.
  run.read("Node1/DOOR.SYS");
  EXPECT_EQ(run.caller.connectSpeed, "2400");
  EXPECT_EQ(dropFileOnDisk(run.caller.dropFilePath), run.dir / "Node1" / "door.sys");
}

// The fifth configuration line is the port and the sixth the node. An absent line, 0 or a negative
// number gives 1, and blanks around a number are ignored, so " 3 " is port 3.
TEST(ReadDropFile, GtuserTakesPortAndNodeFromTheConfiguration) {
  struct Case {
    std::vector<std::string> configuration;
    int port, node;
  };
  const Case cases[] = {
      {{"GTUSER.BBS", "Board", "Sys", "Op"}, 1, 1},
      {{"GTUSER.BBS", "Board", "Sys", "Op", "0"}, 1, 1},
      {{"GTUSER.BBS", "Board", "Sys", "Op", "2", "-3"}, 2, 1},
      {{"GTUSER.BBS", "Board", "Sys", "Op", " 3 ", "7"}, 3, 7},
  };
  for (const Case& c : cases) {
    DropFileRun run;
    run.configuration = c.configuration;
    run.place("GTUSER.BBS", "A JOHN DOE X 2400 ANSI 03-14-95 60 45 x 10:15\r\n");
    run.read("GTUSER.BBS");
    EXPECT_EQ(run.caller.comPort, c.port);
    EXPECT_EQ(run.caller.nodeNumber, c.node);
  }
}

// Known formats that have no writer are skipped silently: no exception, and the folder stays empty
// even though the record holds a usable path.
TEST(WriteDropFile, FormatsWithoutWriterWriteNothing) {
  for (int type : {5, 9, 11}) {
    DropFileRun run;
    run.caller.dropFilePath = (run.dir / "GTUSER.BBS").string();
    run.caller.dropFileType = static_cast<DropFileType>(type);
    EXPECT_NO_THROW(run.write()) << type;
    EXPECT_TRUE(std::filesystem::is_empty(run.dir.path())) << type;
  }
}

// In contrast to the formats without a writer, a value that stands for no format read is reported
// with a stop, whether it is 0, past the end or negative.
TEST(WriteDropFile, NoFormatReadIsTheWriteStop) {
  for (int type : {0, 12, -1}) {
    DropFileRun run;
    run.caller.dropFileType = static_cast<DropFileType>(type);
    try {
      run.write();
      ADD_FAILURE() << type << " wrote";
    } catch (const DropFileStop& stop) {
      EXPECT_EQ(stop.kind, DropFileStop::Kind::NothingToWrite);
    }
  }
}

// A folder with the right name exists on disk, so testing for existence alone would let it
// through.
TEST(CheckDropFile, AFolderIsNoDropFile) {
  DropFileRun run;
  std::filesystem::create_directories(run.dir / "DOOR.SYS");
  EXPECT_THROW(CheckDropFile(run.dir / "DOOR.SYS", 30), DropFileStop);
}

// A closing line end does not add an empty line, a last line without one still counts, and a blank
// line in the middle is kept. With a limit of 2, the third line is dropped without an error.
TEST(ReadDropFileLines, LineEndsLimitsAndTrimming) {
  struct Case {
    const char* content;
    int maxLines;
    bool trim;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", 10, true, {"a", "b"}},
      {"a\nb", 10, true, {"a", "b"}},
      {"  a  \r\n\r\n b\n", 10, true, {"a", "", "b"}},
      {"  a  \r\n b\n", 10, false, {"  a  ", " b"}},
      {"1\r\n2\r\n3\r\n", 2, true, {"1", "2"}},
      {"", 5, true, {}},
  };
  for (const Case& c : cases) {
    DropFileRun run;
    run.place("x", c.content);
    LineList list = ReadDropFileLines(run.dir / "x", c.maxLines, c.trim, 1);
    // The count has to match before the loop, which indexes the expected lines by the count the
    // reader returned.
    ASSERT_EQ(list.count(), static_cast<int>(c.lines.size())) << c.content;
    for (int i = 0; i < list.count(); ++i) EXPECT_EQ(list.line(i + 1), c.lines[static_cast<std::size_t>(i)]);
    // Lines are numbered from 1, and a number outside the list gives an empty string instead of an
    // error, so callers can ask for lines a short file lacks.
    EXPECT_EQ(list.line(0), "");
    EXPECT_EQ(list.line(c.maxLines + 1), "");
  }
}

// The largest real drop file is under 2 KB: one above 64 KB is refused
// before it is read, as is a PCBOARD.DAT of that size.
TEST(ReadDropFile, AFileAboveSixtyFourKilobytesIsRefusedUnread) {
  const std::string doorSys = testing::dropFileText({"COM1:", "2400"}, {}, 20);
  const struct {
    const char* name;
    std::size_t size;
    bool refused;
  } cases[] = {{"DOOR.SYS", 64 * 1024, false}, {"DOOR.SYS", 64 * 1024 + 1, true}, {"SFDOORS.DAT", 64 * 1024 + 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size));
    DropFileRun run;
    // The 20 base lines take 49 bytes, so the first case adds 65487 of x to reach exactly 65536,
    // which is still accepted. The padding has no line end and forms one long last line.
    run.place(c.name, doorSys + std::string(c.size - doorSys.size(), 'x'));
    try {
      run.read(c.name);
      EXPECT_FALSE(c.refused);
    } catch (const Failure& failure) {
      EXPECT_TRUE(c.refused);
      EXPECT_EQ(failure.code, 14);
      EXPECT_EQ(failure.location, std::string(c.name) == "DOOR.SYS" ? 30 : 120);
      EXPECT_NE(failure.detail.find("more than the 65536 bytes"), std::string::npos) << failure.detail;
    }
  }
}

// A file cut short before the caller's time left would start a call with no
// time and be rewritten as blanks: it is refused, naming the file and its
// line count.
TEST(ReadDropFile, AFileCutShortIsRefused) {
  const struct {
    const char* name;
    int lines;
    int needed;  // 0: taken
    int location;
  } cases[] = {
      {"DOOR.SYS", 5, 20, 30},    {"DOOR.SYS", 0, 20, 30},   {"DOOR.SYS", 19, 20, 30},     {"DOOR.SYS", 20, 0, 30},
      {"DOOR32.SYS", 9, 10, 32},  {"DOOR32.SYS", 10, 0, 32}, {"DORINFO1.DEF", 11, 12, 40}, {"CALLINFO.BBS", 5, 6, 20},
      {"SFDOORS.DAT", 6, 7, 120}, {"TRIBBS.SYS", 6, 7, 73},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.lines));
    const std::optional<Failure> failure =
        testing::readFailure(c.name, testing::dropFileText({"COM1:", "2400", "3"}, {}, c.lines));
    if (c.needed == 0) {
      // Other failures are allowed here, because the shared base lines are not meaningful in each
      // format; only code 62, for a file cut short, is ruled out. The detail is streamed only when
      // the expectation fails, and then failure holds a value.
      EXPECT_TRUE(!failure || failure->code != 62) << failure->detail;
      continue;
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, 62);
    EXPECT_EQ(failure->location, c.location);
    // For the first case this builds " has 5 lines; the door reads at least 20 from it", which
    // must follow directly after the file name in the detail.
    const std::string said = " has " + std::to_string(c.lines) + (c.lines == 1 ? " line" : " lines") +
                             "; the door reads at least " + std::to_string(c.needed) + " from it";
    EXPECT_NE(failure->detail.find(std::string(c.name) + said), std::string::npos) << failure->detail;
  }
}

TEST(ReadDropFileLines, ALineLongerThanAnyFieldIsCut) {
  DropFileRun run;
  run.place("x", std::string(5000, 'n') + "\r\nnext\r\n");
  LineList list = ReadDropFileLines(run.dir / "x", 10, true, 1);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(list.line(1), std::string(1024, 'n'));
  EXPECT_EQ(list.line(2), "next");
}

}  // namespace
}  // namespace vinylorn
