#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/failure.h"
#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

// The text must not be longer than the width: the subtraction is unsigned and would wrap to a huge
// count.
std::string padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

struct DownloadTest : ::testing::Test {
  AppFixture f;
  DownloadTest() {
    MusicRecord record = musicRecord("Moonlight Sessions", "The Quiet Ones", 1987, "Rock");
    record.runningTime = "45:30";
    record.performers[0] = "JONAH QUIST \\ VOCALS";
    record.performers[1] = "MIA LARK \\ BASS";
    record.songs[0] = "FIRST LIGHT";
    // Index 11 is track 12. The gap after track 1 shows that empty tracks keep their lines in the
    // file.
    record.songs[11] = "TWELFTH HOUR";
    f.writeRecords({record});
    f.clock.setTime(14, 23, 7);
  }
  void batchFile(const std::filesystem::path& path, bool executable = true) {
    // The path may lie in a subfolder, as the PATH test needs. It is made relative again because
    // the folder's write() takes names inside the test folder.
    std::filesystem::create_directories(path.parent_path());
    f.dir.write(std::filesystem::relative(path, f.dir.path()).string(), "#!/bin/sh\n");
    // The execute bit decides whether the door accepts the batch file; without it the file counts
    // as missing.
    chmod(path.c_str(), executable ? 0755 : 0644);
  }
  // At 14:23:07 each time: the door waits a second after every transfer.
  std::string download(const std::string& keys) {
    f.clock.setTime(14, 23, 7);
    f.openRecord(1);
    f.port->type(keys);
    f.app.downloadRecord();
    return f.port->take();
  }
  // The file the transfer program is given, as it finds it where it runs.
  std::string sentFile(const std::string& keys = "Z\r") {
    batchFile(f.dir / "zdown.bat");
    std::string text;
    f.processes.onRun = [&](const std::vector<std::string>& argv) {
      // Read here, inside the run, because the file and its folder are gone once the download
      // returns.
      text = readFile(givenFile(argv));
      return 0;
    };
    screenShown = download(keys);
    return text;
  }
  std::string screenShown;  // what the caller was shown by sentFile
  // The record file a program was given, from the folder it runs in.
  std::filesystem::path givenFile(const std::vector<std::string>& argv) const {
    // The arguments are the batch file, the port and the record file. The last is a relative path,
    // so it has to be joined to the folder the program ran in.
    return f.processes.lastFolder / argv.at(2);
  }
  static std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps the carriage returns, which are part of what is compared. A file that
    // cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // What the download left in the door's folder.
  std::vector<std::string> leftInFolder() const {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
      left.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to compare with a fixed list.
    std::sort(left.begin(), left.end());
    return left;
  }
};

TEST_F(DownloadTest, TheTextFileHasItsFortyFiveLines) {
  const std::string file = sentFile();
  const std::string& sent = screenShown;
  // Fields keep their fill blanks, as the genre's 15 characters show. The year has two blanks
  // before it: one from the label and one that belongs to the number.
  std::vector<std::string> expected = {"Marrowick's Vinylorn 1.0 - a record from the Vinylorn music database",
                                       "",
                                       "Album/Record : Moonlight Sessions                      ",
                                       "Artist(s)    : The Quiet Ones                          ",
                                       "Release Date :  1987",
                                       "Genre Type   : Rock           ",
                                       "Running Time : 45:30",
                                       "",
                                       "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-",
                                       "                                Tracks",
                                       ""};
  // Unused tracks are written as thirty blanks, so the length of the file does not depend on how
  // many tracks a record has.
  for (int j = 1; j <= 20; ++j)
    expected.push_back(j == 1    ? padded("FIRST LIGHT", 30)
                       : j == 12 ? padded("TWELFTH HOUR", 30)
                                 : std::string(30, ' '));
  expected.push_back("");
  // Index 8 is the divider line above the tracks, used a second time.
  expected.push_back(expected[8]);
  expected.push_back("                                Artist(s)");
  expected.push_back("");
  for (int i = 1; i <= 10; ++i)
    expected.push_back(i == 1   ? padded("JONAH QUIST \\ VOCALS", 30)
                       : i == 2 ? padded("MIA LARK \\ BASS", 30)
                                : std::string(30, ' '));
  // Checks the expected list itself: 11 lines of heading, 20 tracks, 4 lines between and 10
  // performers.
  ASSERT_EQ(expected.size(), 45u);
  std::string text;
  for (const std::string& line : expected) text += line + "\r\n";
  EXPECT_EQ(file, text);

  // The last two words lack their first letter, so the check does not depend on how the key letter
  // is set off from the rest.
  for (const char* shown : {"One Moment.. formatting ascii record...", "Filename: 1407Moon.rec",
                            " Select File Transfer Protocol :", "modem", "bort"})
    EXPECT_NE(sent.find(shown), std::string::npos) << shown;
  EXPECT_TRUE(f.app.inRecordMenu());
}

TEST_F(DownloadTest, YearZeroKeepsItsLeadingBlank) {
  MusicRecord record = f.storedRecord(1);
  record.releaseYear = 0;
  f.writeRecords({record});
  // The line ends on both sides tie the match to a whole line, so a year printed without its blank
  // or with more digits would fail.
  EXPECT_NE(sentFile().find("\r\nRelease Date :  0\r\n"), std::string::npos);
}

TEST_F(DownloadTest, OnlyLettersAndDigitsOfTheTitleReachTheFileName) {
  // The name is hour 14, second 07, then four characters of the title, with an underscore for
  // anything but an ASCII letter or digit and for missing characters: "AC/DC" gives AC_D, "Ab"
  // gives Ab__. So no path separator or shell character reaches the batch file. The \x8E title is
  // split in two because the b and a behind it are hexadecimal digits and would join the escape.
  const struct {
    const char* title;
    const char* fileName;
  } cases[] = {{";$(x)", "1407___x.rec"},
               {"../ab", "1407___a.rec"},
               {"AC/DC", "1407AC_D.rec"},
               {"Ab", "1407Ab__.rec"},
               {"\x8E"
                "bba",
                "1407_bba.rec"},
               {"-rf *", "1407_rf_.rec"},
               {"21", "140721__.rec"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    f.writeRecords({musicRecord(c.title, "X", 1990, "Rock")});
    batchFile(f.dir / "zdown.bat");
    download("Z\r");
    ASSERT_EQ(f.processes.runs.size(), 1u);
    EXPECT_EQ(std::filesystem::path(f.processes.runs[0][2]).filename(), c.fileName);
    // Cleared so that the next case again finds exactly one run, its own.
    f.processes.runs.clear();
  }
  EXPECT_EQ(leftInFolder(), (std::vector<std::string>{"music.dat", "zdown.bat"}));
}

TEST_F(DownloadTest, EachProtocolRunsItsBatchFileWithPortAndFileName) {
  // All three are installed, so the key alone decides which one runs.
  for (const char* name : {"xdown.bat", "ydown.bat", "zdown.bat"}) batchFile(f.dir / name);
  f.door->caller.comPort = 2;
  const struct {
    const char* keys;
    const char* batch;
  } cases[] = {{"X\r", "xdown.bat"}, {"x\r", "xdown.bat"}, {"Y\r", "ydown.bat"}, {"z\r", "zdown.bat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    bool fileThereDuringTransfer = false;
    std::filesystem::path given;
    f.processes.onRun = [&](const std::vector<std::string>& argv) {
      given = givenFile(argv);
      fileThereDuringTransfer = std::filesystem::exists(given);
      // Bytes that arrive during a transfer must not be taken as menu keys afterwards; the check
      // for empty input below depends on this line.
      f.port->type("stale bytes from the transfer");
      return 0;
    };
    download(c.keys);
    ASSERT_EQ(f.processes.runs.size(), 1u);
    const std::vector<std::string>& argv = f.processes.runs[0];
    ASSERT_EQ(argv.size(), 3u);
    EXPECT_EQ(argv[0], (f.dir / c.batch).string());
    EXPECT_EQ(argv[1], "2");
    // The file in a folder of its own, named as the caller receives it.
    const std::filesystem::path file(argv[2]);
    EXPECT_EQ(file.filename(), "1407Moon.rec");
    // A result of 0 from rfind() means the path starts with this prefix, so it is also relative to
    // the door's folder.
    EXPECT_EQ(file.parent_path().string().rfind("download-", 0), 0u) << argv[2];
    EXPECT_EQ(f.processes.lastFolder, f.dir.path()) << "the program runs in the door's folder";
    EXPECT_TRUE(fileThereDuringTransfer);
    EXPECT_FALSE(std::filesystem::exists(given.parent_path())) << "the download's folder stayed";
    EXPECT_TRUE(f.port->input.empty()) << "input that arrived during the transfer was kept";
    f.processes.runs.clear();
  }
}

// A caller on a connection: the program gets it as its standard streams, and
// the door gives the caller's receiver a second to leave the transfer before
// it talks again.
TEST_F(DownloadTest, ACallersConnectionGoesToTheProgramAndTheDoorWaitsAfterIt) {
  batchFile(f.dir / "zdown.bat");
  // The two numbers differ so that swapped input and output would be noticed.
  f.port->streams = {5, 6};
  int sleptBefore = -1;
  f.processes.onRun = [&](const std::vector<std::string>&) {
    // Taken while the program runs, so that waits before the transfer are not counted in the
    // difference.
    sleptBefore = f.clock.sleptSeconds;
    return 0;
  };
  download("Z\r");
  EXPECT_EQ(f.processes.lastStreams.input, 5);
  EXPECT_EQ(f.processes.lastStreams.output, 6);
  EXPECT_EQ(f.clock.sleptSeconds - sleptBefore, 1);
}

// The file goes on every way out: after a transfer, an abort or any other
// reply, and when the call ends while the program runs.
TEST_F(DownloadTest, NoReplyLeavesTheFile) {
  batchFile(f.dir / "xdown.bat");
  const struct {
    const char* keys;
    bool transfer;
  } cases[] = {{"A\r", false}, {"a\r", false}, {"X\r", true}, {"Q\r", false}, {"\r", false}, {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Stays false when no program runs, which is what the cases without a transfer expect.
    bool fileThere = false;
    f.processes.onRun = [&](const std::vector<std::string>& argv) {
      fileThere = std::filesystem::exists(givenFile(argv));
      return 0;
    };
    download(c.keys);
    EXPECT_EQ(f.processes.runs.size(), c.transfer ? 1u : 0u);
    EXPECT_EQ(fileThere, c.transfer);
    EXPECT_EQ(leftInFolder(), (std::vector<std::string>{"music.dat", "xdown.bat"}));
    f.processes.runs.clear();
  }
}

TEST_F(DownloadTest, AHangUpDuringTheTransferLeavesNoFile) {
  batchFile(f.dir / "zdown.bat");
  // The drop file is written here as the call ends, which is why DOOR.SYS is in the folder listing
  // below.
  f.door->caller.dropFilePath = (f.dir / "DOOR.SYS").string();
  f.processes.onRun = [&](const std::vector<std::string>&) {
    // The line is lost inside the run, so the door notices after the program returns. The
    // exception then leaves downloadRecord(), and the download's folder must still be removed.
    f.port->lost = true;
    return 0;
  };
  EXPECT_THROW(download("Z\r"), ProgramEnd);
  EXPECT_EQ(f.processes.runs.size(), 1u);
  EXPECT_EQ(leftInFolder(), (std::vector<std::string>{"DOOR.SYS", "music.dat", "zdown.bat"}));
}

TEST_F(DownloadTest, TheTimeLimitDuringTheTransferLeavesNoFile) {
  batchFile(f.dir / "zdown.bat");
  f.door->caller.dropFilePath = (f.dir / "DOOR.SYS").string();
  f.door->caller.minutesLeftOnEntry = 40;  // the door started at 13:45: the limit falls at 14:25
  // From 14:23:07 to the limit at 14:25 are 113 seconds, so a program that needs 600 is still
  // running when time is up and its process group has to be ended.
  f.processes.runningSeconds = 600;
  f.processes.tick = [&] { f.clock.advance(1); };
  EXPECT_THROW(download("Z\r"), ProgramEnd);
  EXPECT_EQ(f.processes.groupsEnded, 1);
  EXPECT_EQ(leftInFolder(), (std::vector<std::string>{"DOOR.SYS", "music.dat", "zdown.bat"}));
}

// Two nodes share the data folder: downloads in the same second of titles
// that begin alike ("The ") get the same file name, and each caller still
// receives the record that caller asked for.
TEST_F(DownloadTest, TwoNodesInTheSameSecondEachSendTheirOwnRecord) {
  f.writeRecords({musicRecord("The Dark Side of the Moon", "Pink Floyd", 1973, "Rock"),
                  musicRecord("The Joshua Tree", "U2", 1987, "Rock")});
  batchFile(f.dir / "zdown.bat");
  AppFixture other;
  // Takes the line and clocks of the second fixture but the data folder of the first, so both
  // nodes work on the same files.
  App otherNode(*other.door, f.dir.path(), other.monotonicClock);
  // The clock goes to 20:59 here. With 1000 minutes from 13:45 the limit falls on the next morning
  // and cannot end a round.
  for (Door* door : {f.door.get(), other.door.get()}) door->caller.minutesLeftOnEntry = 1000;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE(round);
    // The minute is not part of the file name, so every round gives the same name for both nodes.
    f.clock.setTime(20, round % 60, 42);
    other.clock.setTime(20, round % 60, 42);
    std::string firstSent, otherSent;
    std::filesystem::path firstFile, otherFile;
    // The other node's whole download runs while the first node's program sends.
    other.processes.onRun = [&](const std::vector<std::string>& argv) {
      otherFile = other.processes.lastFolder / argv[2];
      otherSent = readFile(otherFile);
      return 0;
    };
    f.processes.onRun = [&](const std::vector<std::string>& argv) {
      otherNode.openRecord(2);
      other.port->type("Z\r");
      // Runs to its end, removal of its folder included, before the first node's file is read. A
      // shared folder or path would show here as a missing or wrong record.
      otherNode.downloadRecord();
      firstFile = givenFile(argv);
      firstSent = readFile(firstFile);
      return 0;
    };
    f.openRecord(1);
    f.port->type("Z\r");
    f.app.downloadRecord();
    EXPECT_EQ(firstFile.filename(), "2042The_.rec");
    EXPECT_EQ(otherFile.filename(), firstFile.filename());
    EXPECT_NE(otherFile, firstFile);
    EXPECT_NE(firstSent.find("Album/Record : The Dark Side of the Moon "), std::string::npos) << firstSent;
    EXPECT_NE(otherSent.find("Album/Record : The Joshua Tree "), std::string::npos) << otherSent;
    f.port->take();
    other.port->take();
  }
  EXPECT_EQ(leftInFolder(), (std::vector<std::string>{"music.dat", "zdown.bat"}));
}

TEST_F(DownloadTest, TheBatchFileIsFoundInTheFolderThenOnPath) {
  const std::filesystem::path bin = f.dir / "bin";
  batchFile(bin / "ydown.bat");
  // A folder that does not exist and an empty entry come first; neither may stop the search before
  // it reaches bin.
  f.environment.set("PATH", "/nonexistent::" + bin.string());
  download("Y\r");
  ASSERT_EQ(f.processes.runs.size(), 1u);
  EXPECT_EQ(f.processes.runs[0][0], (bin / "ydown.bat").string());
}

// A download that cannot start tells the caller so, and the sysop which
// program was missing (the transfer program's last complaint, when it ran).
TEST_F(DownloadTest, ADownloadThatCannotStartIsNotAvailableAndTheSysopIsToldWhy) {
  batchFile(f.dir / "xdown.bat", false);
  batchFile(f.dir / "ydown.bat");
  // By shell convention 127 means a command was not found and 126 that it could not be executed;
  // -1 stands for a batch file that did not start at all. In the first two cases no program runs,
  // so their status is not used.
  const struct {
    const char* name;
    const char* keys;
    int status;
    std::string complaint;
    std::string logged;
  } cases[] = {
      {"no batch file", "Z\r", 0, "", "zdown.bat is neither in " + f.dir.path().string() + " nor on PATH: no download"},
      {"a batch file that may not run", "X\r", 0, "",
       "xdown.bat is neither in " + f.dir.path().string() + " nor on PATH: no download"},
      {"its program not on PATH", "Y\r", 127, "ydown.bat: 10: exec: sz: not found\n",
       (f.dir / "ydown.bat").string() + " found no program to run: ydown.bat: 10: exec: sz: not found: no download"},
      {"its program not executable", "Y\r", 126, "ydown.bat: 10: exec: sz: Permission denied\n",
       (f.dir / "ydown.bat").string() +
           " found no program to run: ydown.bat: 10: exec: sz: Permission denied: no download"},
      {"it could not start", "Y\r", -1, "", (f.dir / "ydown.bat").string() + " could not be started: no download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(f.dir / "HNGWAY.ERR");
    f.processes.onRun = [&](const std::vector<std::string>&) {
      // The complaint goes to the error stream the door handed to the program, the way a shell
      // would report it. The door quotes it without its line end.
      EXPECT_EQ(::write(f.processes.lastStreams.error, c.complaint.data(), c.complaint.size()),
                static_cast<ssize_t>(c.complaint.size()));
      return c.status;
    };
    // Enter once the notice waits for it: the door drops what the caller
    // sent during a transfer.
    f.clock.onAdvance = [&] {
      // Waits for the notice to be sent, since an Enter typed earlier would be dropped with the
      // input of the transfer. The check for empty input keeps it to one Enter at a time.
      if (f.port->input.empty() && f.port->sent.find("Not Available") != std::string::npos) f.port->type("\r");
    };
    const std::string sent = download(c.keys);
    EXPECT_NE(sent.find("This Download is Not Available."), std::string::npos) << sent;
    EXPECT_NE(f.dir.read("HNGWAY.ERR").find("Hingeway: WARNING " + c.logged + "  ON "), std::string::npos)
        << f.dir.read("HNGWAY.ERR");
    EXPECT_NE(f.door->sysop().warningNote().find("vinylorn: warning: " + c.logged + "\n"), std::string::npos)
        << f.door->sysop().warningNote();
  }
}

// A transfer that ran and failed (the caller cancelled it) is no fault of the setup.
TEST_F(DownloadTest, AFailedTransferIsNoNotice) {
  batchFile(f.dir / "zdown.bat");
  // 128 + 15 is how a shell reports a program ended by signal 15. Unlike 126 and 127, these
  // statuses mean that the transfer program was found.
  for (const int status : {0, 1, 128 + 15}) {
    SCOPED_TRACE(status);
    f.processes.exitStatus = status;
    EXPECT_EQ(download("Z\r").find("Not Available"), std::string::npos);
  }
  EXPECT_FALSE(f.dir.exists("HNGWAY.ERR"));
}

}  // namespace
}  // namespace vinylorn::testing
