// A board's texts holding terminal sequences (a window title, a screen
// clear, a bell) reach the door as plain text, and the board gets its own
// bytes back when the drop file is written.
#include <gtest/gtest.h>

#include <map>

#include "core/text.h"
#include "dropfiles/board_texts.h"
#include "tests/dropfiles/drop_file_run.h"

namespace vinylorn {
namespace {

using testing::DropFileRun;
using testing::fixture;

// Holds three control characters: ESC, BEL and ESC again. Each is replaced by one character, a
// question mark in names and a space in other texts such as the city, so the lengths stay the
// same.
const std::string hostile = "\x1b]2;OWNED\x07\x1b[2J";
const std::string asName = "?]2;OWNED??[2J";
const std::string asDescription = " ]2;OWNED  [2J";

// The callerName and city fields hold what the door should see, after the control characters are
// replaced, while lines holds what the board wrote.
struct HostileFile {
  const char* fixtureName;
  const char* fileName;
  std::map<int, std::string> lines;  // the board's lines holding the sequences
  std::string callerName;
  std::string city;
  bool writtenBack;
};

void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.fileName; }

std::string withLines(const std::string& original, const std::map<int, std::string>& lines) {
  std::vector<std::string> all = splitLines(original);
  // Lines count from 1 in the tables and from 0 in the vector. at() throws for a line past the
  // end, so a wrong number in a table fails the test instead of writing outside the vector.
  for (const auto& [line, text] : lines) all.at(static_cast<std::size_t>(line - 1)) = text;
  std::string content;
  // All lines get CR LF, also those not replaced, so two results of this function differ only in
  // their text.
  for (const std::string& line : all) content += line + "\r\n";
  return content;
}

// The file the door writes back after a call on content.
std::string writtenAfterCall(const HostileFile& file, const std::string& content, CallerRecord* read = nullptr) {
  DropFileRun run;
  run.place(file.fileName, content);
  // USERINFO.DAT is read with a DOOR.SYS beside it. That copy stays plain, since only the file
  // under test carries the sequences.
  if (std::string(file.fileName) == "USERINFO.DAT") run.place("DOOR.SYS", fixture("door_sys/DOOR.SYS"));
  run.read(file.fileName);
  // The record is copied before the minutes are changed, so the test sees it just as it was read.
  if (read) *read = run.caller;
  run.caller.minutesLeft = 17;
  run.write();
  return run.contentOf(file.fileName);
}

class HostileBoardTexts : public ::testing::TestWithParam<HostileFile> {};

TEST_P(HostileBoardTexts, ArePlainTextInTheDoorAndTheBoardsOwnInTheFile) {
  const HostileFile& file = GetParam();
  const std::string original = fixture(file.fixtureName);
  const std::string withSequences = withLines(original, file.lines);

  CallerRecord caller;
  const std::string written = writtenAfterCall(file, withSequences, &caller);
  EXPECT_EQ(caller.callerName, file.callerName);
  EXPECT_EQ(caller.city, file.city);
  for (const std::string* text : {&caller.callerName, &caller.firstName, &caller.lastName, &caller.city, &caller.alias,
                                  &caller.connectSpeed, &caller.logonTime})
    EXPECT_EQ(replaceControlCharacters(*text), *text);

  if (!file.writtenBack) {
    EXPECT_EQ(written, withSequences);
    return;
  }
  // Line for line what the same call writes for the plain file, with the
  // board's own bytes where it wrote the sequences.
  EXPECT_EQ(written, withLines(writtenAfterCall(file, original), file.lines));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, HostileBoardTexts,
    ::testing::Values(
        HostileFile{"door_sys/DOOR.SYS",
                    "DOOR.SYS",
                    {{10, "Jane" + hostile + "Doe"}, {11, hostile + "Springfield"}},
                    "Jane" + asName + "Doe",
                    asDescription + "Springfield",
                    true},
        HostileFile{"callinfo_bbs/CALLINFO.BBS",
                    "CALLINFO.BBS",
                    {{1, hostile + " DOE"}, {3, "SPRING" + hostile}},
                    asName + " DOE",
                    "SPRING" + asDescription,
                    true},
        HostileFile{"dorinfo_def/DORINFO3.DEF",
                    "DORINFO3.DEF",
                    {{7, "JOHN" + hostile}, {8, hostile}, {9, hostile}},
                    "JOHN" + asName + " " + asName,
                    asDescription,
                    true},
        HostileFile{
            "sfdoors_dat/SFDOORS.DAT", "SFDOORS.DAT", {{2, hostile}, {32, hostile}}, asName, asDescription, true},
        HostileFile{"userinfo_dat/USERINFO.DAT",
                    "USERINFO.DAT",
                    {{1, "JOHN " + hostile}},
                    "JOHN " + asName,
                    "Springfield, IL",
                    true},
        HostileFile{"tribbs_sys/TRIBBS.SYS",
                    "TRIBBS.SYS",
                    {{2, "John " + hostile}, {9, " " + hostile + " "}},
                    "John " + asName,
                    " " + asDescription + " ",
                    true},
        HostileFile{"door32_sys/DOOR32.SYS", "DOOR32.SYS", {{6, hostile + "John"}}, asName + "John", "", false},
        HostileFile{"gtuser_bbs/GTUSER.BBS",
                    "GTUSER.BBS",
                    {{1, "A JOHN D" + hostile + "E X 19200,2400 ANSI 03-14-95 60 45 10:15"}},
                    "JOHN D" + asName + "E",
                    "",
                    false}),
    [](const ::testing::TestParamInfo<HostileFile>& p) {
      std::string name = p.param.fileName;
      return name.substr(0, name.find('.'));
    });

// Today's boards write their users' names in UTF-8; a name in code page 437
// bytes that are no UTF-8 stays as it is.
TEST(BoardTexts, AUtf8NameIsReadAsCodePage437AndWrittenBackAsTheBoardWroteIt) {
  const struct {
    std::string line;
    std::string read;
  } cases[] = {
      {"Jos\xc3\xa9 M\xc3\xbcller", "Jos\x82 M\x81ller"},        // well-formed UTF-8
      {"Jos\x82 M\x81ller", "Jos\x82 M\x81ller"},                // code page 437
      {"Jos\xc3\xa9 \xe2\x82\xac", "Jos\xc3\xa9 \xe2\x82\xac"},  // a euro sign, which code page 437 lacks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string door32 =
        testing::joinLines({"2", "0", "38400", "Test BBS", "7", c.line, "annex", "50", "45", "1", "1"}, "\n");
    DropFileRun run;
    run.place("door32.sys", door32);
    run.read("DOOR32.SYS");
    EXPECT_EQ(run.caller.callerName, c.read);
    EXPECT_EQ(withBoardTexts(run.caller).callerName, c.line);

    const std::string doorSys = withLines(fixture("door_sys/DOOR.SYS"), {{10, c.line}});
    CallerRecord read;
    const std::string written = writtenAfterCall({"door_sys/DOOR.SYS", "DOOR.SYS", {}, "", "", true}, doorSys, &read);
    EXPECT_EQ(read.callerName, c.read);
    EXPECT_EQ(splitLines(written).at(9), c.line);
  }
}

}  // namespace
}  // namespace vinylorn
