// Drop files in the forms today's boards write them: their own names in
// lower case, LF line ends, the lines they fill loosely.
#include <gtest/gtest.h>

#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::fixture;

// One board's file and what reading it must give. The name on disk and the configured one may
// differ in case: door.sys is found when DOOR.SYS is asked for.
struct BoardFile {
  const char* fixtureName;
  const char* nameOnDisk;
  const char* configuredName;
  const char* callerName;
  int node;
  int minutes;
  bool local;
  bool colour;
  // False where a write must leave the file untouched, as for DOOR32.SYS.
  bool writtenBack;
};

class BoardFiles : public ::testing::TestWithParam<BoardFile> {};

TEST_P(BoardFiles, ReadAndWrittenBackAsTheyCame) {
  const BoardFile& board = GetParam();
  DropFileRun run;
  std::string original = fixture(std::string("boards/") + board.fixtureName);
  run.place(board.nameOnDisk, original);
  run.read(board.configuredName);

  EXPECT_EQ(run.caller.callerName, board.callerName);
  EXPECT_EQ(run.caller.nodeNumber, board.node);
  EXPECT_EQ(run.caller.minutesLeftOnEntry, board.minutes);
  EXPECT_EQ(run.caller.connectSpeed == "LOCAL", board.local);
  EXPECT_EQ(run.caller.colourMode, board.colour);

  // 17 is no board's own figure, so the second read below can only get it from the write.
  run.caller.minutesLeft = 17;
  run.write();
  std::string written = run.contentOf(board.nameOnDisk);
  if (!board.writtenBack) {
    EXPECT_EQ(written, original);
    return;
  }
  EXPECT_EQ(splitLines(written).size(), splitLines(original).size());
  const bool crLf = original.find("\r\n") != std::string::npos;
  // Each CR LF line is one byte longer than its bare form: three lines of AB are 9 bytes bare and
  // 12 with CR. A file with mixed line ends breaks the sum.
  EXPECT_EQ(testing::withBareLineFeeds(written).size() + (crLf ? splitLines(written).size() : 0), written.size())
      << "every line ends as the board ended it";

  // A fresh run reads the written file, so a value cannot pass merely because the first record
  // still holds it.
  DropFileRun again;
  again.place(board.nameOnDisk, written);
  again.read(board.configuredName);
  EXPECT_EQ(again.caller.callerName, board.callerName);
  EXPECT_EQ(again.caller.nodeNumber, board.node);
  EXPECT_EQ(again.caller.minutesLeftOnEntry, 17);
  EXPECT_EQ(again.caller.comPort, run.caller.comPort);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardFiles,
    ::testing::Values(
        BoardFile{"synchronet_door.sys", "DOOR.SYS", "DOOR.SYS", "Digital Person", 1, 90, false, true, true},
        BoardFile{"local_door.sys", "door.sys", "DOOR.SYS", "Sysop", 2, 60, true, true, true},
        BoardFile{"wwiv_dorinfo1.def", "dorinfo1.def", "DORINFO1.DEF", "JOHN DOE", 1, 60, false, true, true},
        BoardFile{"wwiv_callinfo.bbs", "callinfo.bbs", "CALLINFO.BBS", "JOHN DOE", 1, 60, false, true, true},
        BoardFile{"mystic_door32.sys", "door32.sys", "DOOR32.SYS", "John Doe", 3, 60, false, true, false},
        BoardFile{"enigma_door32.sys", "door32.sys", "DOOR32.SYS", "Jane Roe", 2, 120, false, true, false}),
    [](const ::testing::TestParamInfo<BoardFile>& p) {
      // GoogleTest allows only letters, digits and underscores in these names, so the extension is
      // cut: mystic_door32.sys gives mystic_door32. Two fixtures in one suite must not share the
      // part before the dot.
      std::string name = p.param.fixtureName;
      return name.substr(0, name.find('.'));
    });

// The boards that arrange a format's lines their own way: IcyBoard's DOOR.SYS
// without line 5, its DORINFO1.DEF with the names twice and its TRIBBS.SYS
// without the birth date (nodes counted from 0), and the CALLINFO.BBS whose
// writer falls through to two more speed codes. Each is read as its caller and
// written back line for line in its own arrangement.
struct BoardShape {
  // Also names the expected output, which has the same name with .expected added.
  const char* fixtureName;
  const char* nameOnDisk;
  const char* callerName;
  int node;
  int minutes;
  int security;
  int port;
  const char* connectSpeed;
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of BoardShape;
// without it a failing case would show the struct's raw bytes.
void PrintTo(const BoardShape& board, std::ostream* out) { *out << board.fixtureName; }

class BoardShapes : public ::testing::TestWithParam<BoardShape> {};

TEST_P(BoardShapes, ReadAsTheirCallerAndWrittenBackInTheirOwnShape) {
  const BoardShape& board = GetParam();
  DropFileRun run;
  run.place(board.nameOnDisk, fixture(std::string("boards/") + board.fixtureName));
  run.read(upperCase(board.nameOnDisk));

  const CallerRecord& c = run.caller;
  EXPECT_EQ(c.callerName, board.callerName);
  EXPECT_EQ(c.nodeNumber, board.node);
  EXPECT_EQ(c.minutesLeftOnEntry, board.minutes);
  EXPECT_EQ(c.securityLevel, board.security);
  EXPECT_EQ(c.comPort, board.port);
  EXPECT_EQ(c.connectSpeed, board.connectSpeed);
  // Either flag passes, so a row does not say which of the two its format sets.
  EXPECT_TRUE(c.colourMode || c.ansiMode);

  // The .expected fixtures hold the file for 17 minutes left, so this number and they change
  // together.
  run.caller.minutesLeft = 17;
  run.write();
  EXPECT_EQ(run.contentOf(board.nameOnDisk), fixture(std::string("boards/") + board.fixtureName + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardShapes,
    ::testing::Values(BoardShape{"icyboard_door.sys", "door.sys", "ANNA ICE", 1, 60, 100, 1, "38400"},
                      BoardShape{"icyboard_dorinfo1.def", "dorinfo1.def", "ANNA ICE", 1, 60, 100, 1, "38400"},
                      BoardShape{"icyboard_tribbs.sys", "tribbs.sys", "Anna Ice", 1, 60, 100, 1, "38400"},
                      BoardShape{"wwiv_callinfo_2400.bbs", "callinfo.bbs", "ANNA ICE", 1, 60, 100, 1, "2400"}),
    [](const ::testing::TestParamInfo<BoardShape>& p) {
      std::string name = p.param.fixtureName;
      return name.substr(0, name.find('.'));
    });

}  // namespace
}  // namespace vinylorn
