/*
 * Runs the door's start-up against fakes and a temporary folder, then checks what it leaves
 * behind: the caller record, the port, the local screen and the log files. A typical test writes a
 * configuration and a drop file, calls startUp, which turns a thrown Failure or ProgramEnd into an
 * exit status, and reads the results. Door, port pointer and port count belong to one run, so a
 * test that starts up repeatedly calls makeDoor before each run. Clock, environment and folder
 * carry over between those runs.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/failure.h"
#include "door/door.h"
#include "platform/file_descriptor.h"
#include "testkit/temp_dir.h"
#include "tests/support/fakes.h"

namespace vinylorn {
namespace {

using testing::FakeClock;
using testing::FakeConsole;
using testing::FakePort;
using testing::FakeProcessRunner;
using testing::TempDir;

// Ends each line with end, the last one included: {"a", "b"} gives "a\r\nb\r\n", and an empty list
// gives an empty text.
std::string crlf(const std::vector<std::string>& lines, std::string_view end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + std::string(end);
  return text;
}

// A 52-line DOOR.SYS of a remote caller on COM1; some lines replaced.
std::string doorSys(const std::map<int, std::string>& replaced = {}) {
  std::vector<std::string> lines = {"COM1:",       "38400",
                                    "8",           "2",
                                    "115200",      "Y",
                                    "N",           "Y",
                                    "Y",           "JOHN DOE",
                                    "SPRINGFIELD", "555-0142",
                                    "555-0199",    "SECRET",
                                    "100",         "42",
                                    "12/20/26",    "3600",
                                    "60",          "GR",
                                    "23",          "N",
                                    "1",           "1",
                                    "12/31/27",    "7",
                                    "Z",           "12",
                                    "34",          "0",
                                    "2048",        "04/01/70",
                                    "/srv/bbs/",   "Ada Marrowick",
                                    "Sysop",       "Johnny",
                                    "00:00",       "Y",
                                    "N",           "Y",
                                    "7",           "0",
                                    "12/20/26",    "13:40",
                                    "20:15",       "99",
                                    "0",           "150",
                                    "2300",        "None",
                                    "5",           "3"};
  // Keys count lines from 1 and must lie in 1 to 52, because they index the vector directly: {10,
  // "PRINCE"} replaces element 9.
  for (const auto& [number, text] : replaced) lines[static_cast<std::size_t>(number - 1)] = text;
  return crlf(lines);
}

// Drop file path, board name, then the sysop's first and last name; with fewer than these four
// lines the start-up fails. The blanks around the second and third are trimmed when they are read.
const std::string configuration = crlf({"DOOR.SYS", "  Test BBS  ", " Ada ", "Marrowick"});

class StartUp : public ::testing::Test {
 protected:
  StartUp() {
    // Gives the %IRQ% words of the command-line test their value 7.
    environment.set("IRQ", "7");
    makeDoor();
  }

  // A fresh run in the same folder; its connection is a closed fake.
  void makeDoor() {
    // Reset before the door is replaced: the old port goes with the old door, and a run that opens
    // no connection must leave a null pointer and a count of 0.
    port = nullptr;
    portsMade = 0;
    // connectionNamed and callerOnLine are handed over here, so a test sets them before it calls
    // makeDoor.
    door = std::make_unique<Door>(DoorPlatform{clock, console, processes, environment,
                                               [this](const CallerRecord&) {
                                                 auto made = std::make_unique<FakePort>();
                                                 // Starting closed lets a test see that the start-up
                                                 // itself opened the port.
                                                 made->isOpen = false;
                                                 // The raw pointer has to be taken before ownership
                                                 // moves out with the return. It is good only as long
                                                 // as the door keeps the port.
                                                 port = made.get();
                                                 ++portsMade;
                                                 return made;
                                               },
                                               dir.path(), connectionNamed, nullptr, false, callerOnLine});
    door->caller.doorTitle = "Marrowick's Vinylorn ";
  }

  // Runs the start-up and routes its end as main does: nullopt when it
  // returned, otherwise the exit status.
  std::optional<int> startUp(std::string_view commandLine) {
    try {
      door->DoorStartUp(commandLine);
      return std::nullopt;
    } catch (const Failure& failure) {
      // ReportFailure ends by throwing ProgramEnd. An exception thrown inside a handler is not
      // caught by the handlers beside it, so it needs a try block of its own here.
      try {
        door->ReportFailure(failure.code, failure.location, failure.detail);
      } catch (const ProgramEnd& end) {
        return end.status;
      }
    } catch (const ProgramEnd& end) {
      return end.status;
    }
    // Reached only if ReportFailure came back without throwing. The -1 keeps that from looking
    // like a start-up that returned or like exit status 0.
    ADD_FAILURE() << "ReportFailure returned";
    return -1;
  }

  // Rows are joined by line feeds, so a searched text matches only when it stands within one row.
  std::string screenText() const {
    std::string text;
    for (int row = 1; row <= LocalScreen::rows; ++row) text += door->screen().rowText(row) + "\n";
    return text;
  }
  // Rows and columns count from 1: rowAt(20, 20, 41) gives the characters at indexes 19 to 59 of
  // row 20.
  std::string rowAt(int row, int column, std::size_t length) const {
    return door->screen().rowText(row).substr(static_cast<std::size_t>(column - 1), length);
  }
  // A log that was never written reads as empty, so a test can expect "nothing logged" without
  // asking whether the file exists.
  std::string failureLog() const { return dir.exists("HNGWAY.ERR") ? dir.read("HNGWAY.ERR") : ""; }
  bool nothingSent() const { return port == nullptr || port->sent.empty(); }

  FakeClock clock;
  FakeConsole console;
  FakeProcessRunner processes;
  MapEnvironment environment;
  TempDir dir;
  FakePort* port = nullptr;
  int portsMade = 0;
  bool connectionNamed = false;
  bool callerOnLine = false;
  // Members are destroyed in reverse order, so the door, declared last, goes first, while the
  // fakes and the folder it was given still exist.
  std::unique_ptr<Door> door;
};

// What one command line must leave in the start-up state. irq is 0 when no interrupt is named, and
// configurationPath is what remains once the option words are taken out.
struct WordsCase {
  const char* commandLine;
  bool local;
  bool fossil;
  int irq;
  const char* configurationPath;
};

TEST_F(StartUp, CommandLineWordsAreOptionsOnlyAsWholeWords) {
  // LOCAL inside a path, as in /usr/local, stays part of the path. Options match in either case
  // while the path keeps its own. %IRQ% is looked up in the environment with or without a slash,
  // and in the last case its 7 wins over the /5 that follows.
  const WordsCase cases[] = {
      {"door.cfg LOCAL", true, false, 0, "door.cfg"},
      {"LOCAL door.cfg", true, false, 0, "door.cfg"},
      {"local", true, false, 0, ""},
      {"C:\\LOCALBBS\\DOOR.CFG", false, false, 0, "C:\\LOCALBBS\\DOOR.CFG"},
      {"/usr/local/bbs/Door.cfg", false, false, 0, "/usr/local/bbs/Door.cfg"},
      {"DOOR.CFG /5", false, false, 5, "DOOR.CFG"},
      {"DOOR.CFG /10", false, false, 10, "DOOR.CFG"},
      {"DOOR.CFG /FD", false, true, 0, "DOOR.CFG"},
      {"/fd door.cfg", false, true, 0, "door.cfg"},
      {"DOOR.CFG /%IRQ%", false, false, 7, "DOOR.CFG"},
      {"DOOR.CFG %irq% /5", false, false, 7, "DOOR.CFG"},
  };
  for (const WordsCase& c : cases) {
    SCOPED_TRACE(c.commandLine);
    makeDoor();
    // The result is dropped on purpose: no configuration has been written, so the remote runs fail
    // later on. What counts here is only what the words were parsed into.
    startUp(c.commandLine);
    EXPECT_EQ(door->startUp().localRun, c.local);
    EXPECT_EQ(door->caller.localMode, c.local);
    EXPECT_EQ(door->startUp().useFossil, c.fossil);
    EXPECT_EQ(door->startUp().uartIrq, c.irq);
    EXPECT_EQ(door->startUp().commandLine, c.configurationPath);
  }
}

TEST_F(StartUp, LocalRunPresetsTheSysopAndReadsNothing) {
  // Two lines are too few for a configuration, so a start-up that read this file would fail.
  // Getting nullopt shows that it was left alone.
  dir.write("door.cfg", "not\r\nread\r\n");
  EXPECT_EQ(startUp("door.cfg local"), std::nullopt);
  const CallerRecord& c = door->caller;
  EXPECT_EQ(c.callerName, "SysOp");
  EXPECT_EQ(c.firstName, "SysOp");
  EXPECT_EQ(c.minutesLeftOnEntry, 999);
  EXPECT_EQ(c.timesOn, 1);
  EXPECT_EQ(c.bbsName, "Local");
  EXPECT_EQ(c.comPort, 1);
  EXPECT_EQ(c.nodeNumber, 1);
  EXPECT_TRUE(c.localMode && c.localDisplay && c.ansiMode && c.colourMode);
  // These values come from the fake clock, which begins on 12-22-2026 at 13:45. The logon minute
  // counts from midnight, 13 * 60 + 45 = 825, and the date is written as six digits without
  // separators.
  EXPECT_EQ(c.logonTime, "13:45");
  EXPECT_EQ(c.logonMinute, 13 * 60 + 45);
  EXPECT_EQ(c.lastCallDate, "122226");
  EXPECT_EQ(c.connectSpeed, "LOCAL");
  EXPECT_EQ(c.portSpeed, "LOCAL");
  EXPECT_EQ(c.dropFileType, DropFileType::None);
  EXPECT_EQ(c.doorStartMinute, 13 * 60 + 45);
  EXPECT_TRUE(door->startUp().configurationLines.empty());
  // A local run must not even ask the factory for a connection.
  EXPECT_EQ(portsMade, 0);
  EXPECT_EQ(door->line().port(), nullptr);
}

TEST_F(StartUp, RemoteRunReadsConfigurationAndDropFileThenOpensThePort) {
  for (std::string_view end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end == "\n" ? "LF" : "CR LF");
    makeDoor();
    // The fifth line has no meaning to the record but is still kept, which is why
    // configurationLines holds 5 below.
    dir.write("Door.Cfg", crlf({"DOOR.SYS", "  Test BBS  ", " Ada ", "Marrowick", "extra"}, end));
    dir.write("DOOR.SYS", doorSys());
    ASSERT_EQ(startUp("Door.Cfg"), std::nullopt);
    const CallerRecord& c = door->caller;
    EXPECT_EQ(c.bbsName, "Test BBS");
    EXPECT_EQ(c.sysopFirstName, "Ada");
    EXPECT_EQ(c.sysopLastName, "Marrowick");
    EXPECT_EQ(c.sysopName, "Ada Marrowick");
    EXPECT_EQ(door->startUp().configurationLines.size(), 5u);
    // A relative drop file path is resolved against the door's folder, and the record keeps the
    // full path.
    EXPECT_EQ(c.dropFilePath, (dir.path() / "DOOR.SYS").string());
    EXPECT_EQ(c.dropFileType, DropFileType::DoorSys);
    EXPECT_EQ(c.callerName, "JOHN DOE");
    EXPECT_EQ(c.firstName, "JOHN");
    EXPECT_FALSE(c.localMode);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->isOpen);
    EXPECT_EQ(door->line().port(), port);
    // Opening the connection must not send the caller anything by itself.
    EXPECT_TRUE(port->sent.empty());
  }
}

TEST_F(StartUp, DropFileDecidesFirstNameAndLocalMode) {
  // The first name is what stands before the blank, so "JOHN DOE" gives "JOHN" and "PRINCE", with
  // no blank, gives an empty one. COM16: is treated like LOCAL: the run becomes local and no port
  // is made.
  struct Case {
    const char* line1;
    const char* name;
    bool local;
    const char* firstName;
  } cases[] = {
      {"COM2:", "JOHN DOE", false, "JOHN"},
      {"COM2:", "PRINCE", false, ""},
      {"LOCAL", "JOHN DOE", true, "JOHN"},
      {"COM16:", "JOHN DOE", true, "JOHN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line1) + " " + c.name);
    makeDoor();
    dir.write("door.cfg", configuration);
    dir.write("DOOR.SYS", doorSys({{1, c.line1}, {10, c.name}}));
    ASSERT_EQ(startUp("door.cfg"), std::nullopt);
    EXPECT_EQ(door->caller.localMode, c.local);
    EXPECT_EQ(door->caller.firstName, c.firstName);
    EXPECT_EQ(portsMade, c.local ? 0 : 1);
  }
}

// A board that hands the caller over on a named connection often writes a
// local port into its DOOR.SYS; the caller is on the line all the same.
TEST_F(StartUp, NamedConnectionMakesTheRunRemoteWhateverThePortLine) {
  for (const char* line1 : {"COM0:", "LOCAL"}) {
    SCOPED_TRACE(line1);
    connectionNamed = true;
    makeDoor();
    dir.write("door.cfg", configuration);
    dir.write("DOOR.SYS", doorSys({{1, line1}}));
    ASSERT_EQ(startUp("door.cfg"), std::nullopt);
    EXPECT_FALSE(door->caller.localMode);
    EXPECT_EQ(portsMade, 1);
  }
  connectionNamed = false;
}

TEST_F(StartUp, EnvironmentTokensReplaceTheirFirstOccurrenceOnly) {
  environment.set("PCBDIR", "Boards");
  environment.set("PCBNODE", "3");
  std::filesystem::create_directories(dir.path() / "Boards" / "node3");
  // The file name really contains %PCBNODE%. The configured path holds that token twice and only
  // the first is replaced, giving Boards/node3/%PCBNODE%door.sys, so the drop file is found only
  // under this literal name.
  dir.write("Boards/node3/%PCBNODE%door.sys", doorSys());
  // The token in lower case must match as well, and the blanks around the path must go before it
  // is opened.
  dir.write("door.cfg", crlf({"  %pcbdir%/node%PCBNODE%/%PCBNODE%door.sys  ", "Test BBS", "Ada", "Marrowick"}));
  ASSERT_EQ(startUp("door.cfg"), std::nullopt);
  EXPECT_EQ(door->caller.dropFilePath, (dir.path() / "Boards/node3/%PCBNODE%door.sys").string());
  EXPECT_EQ(door->caller.callerName, "JOHN DOE");
}

// A FIFO in place of a board's file would hold the open until someone
// writes to it: it is refused at once, as no regular file.
TEST_F(StartUp, AFifoForTheConfigurationOrTheDropFileIsRefused) {
  for (const char* fifo : {"door.cfg", "DOOR.SYS"}) {
    SCOPED_TRACE(fifo);
    // The pattern below has to match the whole log, so nothing of the previous case may be left in
    // it.
    std::filesystem::remove(dir / "HNGWAY.ERR");
    // Set anew for each case because the fake clock keeps running between them. The pattern leaves
    // the last digit of the seconds open, which allows pauses to move 13:45:10 on to 13:45:19 at
    // most.
    clock.setTime(13, 45, 10);
    makeDoor();
    dir.write("door.cfg", configuration);
    dir.write("DOOR.SYS", doorSys());
    // mkfifo fails when the name already exists, so the regular file just written has to make way.
    std::filesystem::remove(dir / fifo);
    ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0600), 0);
    const std::optional<int> status = startUp("door.cfg");
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, 1);
    // A failure with the configuration is reported at location 10, one with the drop file at 30.
    const std::string location = std::string(fifo) == "door.cfg" ? "10" : "30";
    EXPECT_TRUE(std::regex_match(
        failureLog(), std::regex("Hingeway: ERROR #  75  in Line " + location + "  ON 12-22-2026 AT 13:45:1\\d\r\n")))
        << failureLog();
    EXPECT_NE(door->sysop().failureNote().find("not a regular file"), std::string::npos);
    EXPECT_EQ(portsMade, 0);
    // The next case writes a regular file under this name, and a plain open of a FIFO for writing
    // waits until somebody reads from it.
    std::filesystem::remove(dir / fifo);
  }
}

// A board hands the caller over before the door reads its files: a caller
// whose call cannot start is told so instead of being dropped in silence.
TEST_F(StartUp, ACallerOnTheLineIsToldWhenTheStartUpFails) {
  // The whole of what was sent is compared with this, so no detail of the failure may reach the
  // caller.
  const std::string told = "\r\nThe door has a problem and must close. The sysop has been told.\r\n";
  struct Case {
    const char* name;
    std::string configuration;
    bool dropFile;
  } cases[] = {
      {"missing drop file", configuration, false},
      {"unknown drop-file name", crlf({"EXITINFO.BBS", "Test BBS", "Ada", "Marrowick"}), true},
      {"three-line configuration", crlf({"DOOR.SYS", "Test BBS", "Ada"}), true},
  };
  // With a caller already on the line, even a start-up that fails before it knows the drop file
  // makes a port, in order to say so. The other failing tests leave both flags false and expect no
  // port.
  callerOnLine = connectionNamed = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeDoor();
    dir.write("door.cfg", c.configuration);
    std::filesystem::remove(dir / "DOOR.SYS");
    // The file is put back only where the configuration itself is meant to be the cause of the
    // failure.
    if (c.dropFile) dir.write("DOOR.SYS", doorSys());
    ASSERT_TRUE(startUp("door.cfg"));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->sent, told);
  }
  callerOnLine = connectionNamed = false;
}

// A board that writes more than a day into DOOR32.SYS's time line has it
// wrong; the sysop is told, the call goes on.
TEST_F(StartUp, ADoor32TimeOfMoreThanADayIsWarnedOf) {
  // 1440 minutes are exactly a day and still pass; 1441 is the first value that is warned of. In
  // each case the figure is taken over unchanged.
  for (const int minutes : {1440, 1441, 15120}) {
    SCOPED_TRACE(minutes);
    std::filesystem::remove(dir / "HNGWAY.ERR");
    makeDoor();
    dir.write("door.cfg", crlf({"DOOR32.SYS", "Test BBS", "Ada", "Marrowick"}));
    dir.write(
        "DOOR32.SYS",
        crlf({"2", "0", "38400", "WWIV", "7", "Ann Example", "annex", "50", std::to_string(minutes), "1", "1"}, "\n"));
    ASSERT_EQ(startUp("door.cfg"), std::nullopt);
    EXPECT_EQ(door->caller.minutesLeftOnEntry, minutes);
    const bool warned = minutes > 1440;
    // find gives 0 only when the log begins with the warning. An empty log gives npos, which
    // counts as not warned.
    EXPECT_EQ(failureLog().find("Hingeway: WARNING ") == 0, warned) << failureLog();
    EXPECT_EQ(
        failureLog().find("line 9 gives the caller " + std::to_string(minutes) + " minutes left") != std::string::npos,
        warned);
    EXPECT_EQ(door->sysop().warningNote().find("more than a day") != std::string::npos, warned);
  }
}

// Today's boards write a caller's name in UTF-8: the status rows show its
// code page 437 letters.
TEST_F(StartUp, AUtf8CallerNameShowsAsItsLettersOnTheStatusRows) {
  dir.write("door.cfg", crlf({"DOOR32.SYS", "Test BBS", "Ada", "Marrowick"}));
  dir.write("DOOR32.SYS",
            crlf({"2", "0", "38400", "ENiGMA", "7", "Jos\xc3\xa9 M\xc3\xbcller", "jm", "50", "546", "1", "1"}));
  ASSERT_EQ(startUp("door.cfg"), std::nullopt);
  // Each accented letter takes two bytes in UTF-8 but one in code page 437: C3 A9 becomes 82 and
  // C3 BC becomes 81. The record itself already holds the converted name, not just the screen.
  EXPECT_EQ(door->caller.callerName, "Jos\x82 M\x81ller");
  EXPECT_NE(door->screen().rowText(24).find("Jos\x82 M\x81ller"), std::string::npos) << door->screen().rowText(24);
}

// DOOR32.SYS comm type 0 is a local run only when its handle is no live
// socket: some boards write 0 beside the caller's connected socket.
TEST_F(StartUp, TheDoor32HandleDecidesBetweenLocalAndRemote) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  // These objects own the descriptors and keep them open until the test ends; the cases only use
  // their numbers.
  const FileDescriptor socketDoorEnd(pair[0]), socketBoardEnd(pair[1]);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const FileDescriptor pipeRead(pipeEnds[0]), pipeWrite(pipeEnds[1]);
  struct Case {
    const char* name;
    std::string commType;
    std::string handle;
    bool local;
  };
  // The door runs in this process, so a descriptor number written into the drop file is valid for
  // it. The pipe is open but is no socket, so comm type 0 stays local there, while the same type
  // with a connected socket makes a remote run.
  const Case cases[] = {
      {"0 with a connected socket", "0", std::to_string(pair[0]), false},
      {"0 with a pipe", "0", std::to_string(pipeEnds[0]), true},
      {"0 with no handle", "0", "0", true},
      {"0 with a closed number", "0", "999", true},
      {"2 with a connected socket", "2", std::to_string(pair[0]), false},
  };
  dir.write("door.cfg", crlf({"DOOR32.SYS", "Test BBS", "Ada", "Marrowick"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeDoor();
    // The configuration names DOOR32.SYS and the file is written in lower case, so it has to be
    // found whatever the case of its name.
    dir.write("door32.sys",
              crlf({c.commType, c.handle, "38400", "Mystic", "7", "Ann Example", "annex", "50", "60", "1", "1"}));
    ASSERT_EQ(startUp("door.cfg"), std::nullopt);
    EXPECT_EQ(door->caller.connectSpeed == "LOCAL", c.local);
    EXPECT_EQ(door->caller.localMode, c.local);
    if (!c.local) {
      EXPECT_EQ(door->caller.connectSpeed, "38400");
    }
  }
}

TEST_F(StartUp, BrokenConfigurationIsReportedAtLocationTen) {
  // No content means that the file is absent. The last content is a valid configuration with 65536
  // more bytes behind it, so only its size can be the reason for the refusal.
  struct Case {
    std::optional<std::string> content;
    const char* logged;
    const char* name;
  } cases[] = {
      {std::nullopt, "Hingeway: ERROR #  53  in Line 10  ON 12-22-2026 AT 13:45:1\\d\r\n", "File not found"},
      {crlf({"DOOR.SYS", "Test BBS", "Ada"}), "Hingeway: ERROR #  62  in Line 10  ON 12-22-2026 AT 13:45:1\\d\r\n",
       "Input Past End"},
      {configuration + std::string(64 * 1024, 'x'),
       "Hingeway: ERROR #  14  in Line 10  ON 12-22-2026 AT 13:45:1\\d\r\n", "Out of String Space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "HNGWAY.ERR");
    std::filesystem::remove(dir / "door.cfg");
    clock.setTime(13, 45, 10);
    makeDoor();
    if (c.content) dir.write("door.cfg", *c.content);
    dir.write("DOOR.SYS", doorSys());
    const std::optional<int> status = startUp("door.cfg");
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_TRUE(std::regex_match(failureLog(), std::regex(c.logged))) << failureLog();
    // The fixed tail is 17 characters: two blanks, the word of 8 and 7 dots. For "File not found"
    // the comparison therefore covers 14 + 17 = 31 columns.
    EXPECT_EQ(rowAt(20, 20, std::string(c.name).size() + 17), std::string(c.name) + "  Aborting.......");
    EXPECT_EQ(portsMade, 0);
  }
}

TEST_F(StartUp, NoConfigurationNamedShowsTheErrorBanner) {
  // Nothing at all, blanks only and options only must each count as no file named.
  for (const char* commandLine : {"", "   ", "/5 /FD"}) {
    SCOPED_TRACE(commandLine);
    makeDoor();
    // The clock's counters run on from case to case, so the pause is measured as a difference.
    // Sleeps and waits are added because either may make up the three seconds.
    const int slept = clock.sleptSeconds + clock.waits;
    const std::optional<int> status = startUp(commandLine);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_EQ(rowAt(20, 20, 41), "No Configuration file has been specified!");
    // The "E" of the banner: its top row is seven '#' from column 20.
    EXPECT_EQ(rowAt(8, 20, 8), "####### ");
    // A cell holds the character in its low byte and the colour attribute above it; the shift
    // binds before the or, so this is 35 + 207 * 256 = 53027.
    EXPECT_EQ(door->screen().cell(8, 20), ('#' | 207 << 8));
    EXPECT_EQ(clock.sleptSeconds + clock.waits - slept, 3);
    EXPECT_NE(failureLog().find("Hingeway: CONFIGURATION ERROR the command line: names no configuration file"),
              std::string::npos)
        << failureLog();
    EXPECT_NE(door->sysop().warningNote().find("configuration error: the command line"), std::string::npos);
    std::filesystem::remove(dir / "HNGWAY.ERR");
  }
}

TEST_F(StartUp, UnknownDropFileNameShowsTheConfigurationError) {
  dir.write("door.cfg", crlf({"C:\\BBS\\EXITINFO.BBS", "Test BBS", "Ada", "Marrowick"}));
  const std::optional<int> status = startUp("door.cfg");
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  const std::string text = screenText();
  EXPECT_NE(text.find("Configuration error!  You must specify the path to one of the following:"), std::string::npos);
  EXPECT_NE(text.find("USERS.SYS, PCBOARD.SYS, DOOR.SYS, DOOR32.SYS, CALLINFO.BBS, USERINFO.DAT,"), std::string::npos);
  EXPECT_NE(text.find("DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"), std::string::npos);
  // The sysop of a board, who sees no console, reads which file and line.
  const std::string expected = "Hingeway: CONFIGURATION ERROR door.cfg line 1: \"" +
                               (dir / "C:\\BBS\\EXITINFO.BBS").string() +
                               "\" names no drop file the door reads; expected a path ending in DOOR32.SYS, DOOR.SYS,";
  EXPECT_EQ(failureLog().substr(0, expected.size()), expected);
  EXPECT_NE(door->sysop().warningNote().find("door.cfg line 1"), std::string::npos);
  EXPECT_NE(dir.read("vinylorn.log").find("door.cfg line 1"), std::string::npos);
  EXPECT_EQ(portsMade, 0);
}

TEST_F(StartUp, PcboardSysStopsEndTheRunWithoutALogLine) {
  // 100 bytes fall short of a record and give the read error. 128 bytes are enough to be read, so
  // that run gets as far as the blank connect speed.
  struct Case {
    std::string record;
    const char* shown;
  } cases[] = {
      {std::string(100, ' '), "Error reading PCBOARD.SYS"},
      {std::string(128, ' '), nullptr},  // a blank connect speed ends at once, silently
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record.size());
    makeDoor();
    dir.write("door.cfg", crlf({"PCBOARD.SYS", "Test BBS", "Ada", "Marrowick"}));
    dir.write("PCBOARD.SYS", c.record);
    const int paused = clock.sleptSeconds + clock.waits;
    const std::optional<int> status = startUp("door.cfg");
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    const bool shown = screenText().find("Error reading PCBOARD.SYS") != std::string::npos;
    EXPECT_EQ(shown, c.shown != nullptr);
    // The message is held for four seconds; the silent end must not wait at all.
    EXPECT_EQ(clock.sleptSeconds + clock.waits - paused, c.shown ? 4 : 0);
    EXPECT_FALSE(dir.exists("HNGWAY.ERR"));
    EXPECT_EQ(portsMade, 0);
  }
}

TEST_F(StartUp, MissingDoorSysShowsTheSystemFileErrorThenReportsFiftyThreeAtThirty) {
  dir.write("door.cfg", configuration);
  std::string shown;
  clock.onAdvance = [&] {
    // Keeps the row as it stands when the clock first moves, during the pause that holds the
    // message, before the failure report can write over the screen. rowAt returns 27 characters
    // even from a blank row, so later advances no longer change the copy.
    if (shown.empty()) shown = rowAt(19, 20, 27);
  };
  const std::optional<int> status = startUp("door.cfg");
  ASSERT_TRUE(status);
  EXPECT_NE(*status, 0);
  EXPECT_EQ(shown, "Error reading System File!!");
  const std::string log = failureLog();
  // The 37 characters stop just before the date, so the check does not depend on how far the
  // pauses moved the clock.
  EXPECT_EQ(log.substr(0, 37), "Hingeway: ERROR #  53  in Line 30  ON");
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n");
  EXPECT_EQ(portsMade, 0);
  EXPECT_TRUE(nothingSent());
}

}  // namespace
}  // namespace vinylorn
