#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

std::string padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

struct DownloadTest : ::testing::Test {
  AppFixture f;
  DownloadTest() {
    MusicRecord record = musicRecord("Moonlight Sessions", "The Quiet Ones", 1987, "Rock");
    record.runningTime = "45:30";
    record.performers[0] = "JONAH QUIST \\ VOCALS";
    record.performers[1] = "MIA LARK \\ BASS";
    record.songs[0] = "FIRST LIGHT";
    record.songs[11] = "TWELFTH HOUR";
    f.writeRecords({record});
    f.clock.setTime(14, 23, 7);
  }
  void batchFile(const std::filesystem::path& path, bool executable = true) {
    std::filesystem::create_directories(path.parent_path());
    f.dir.write(std::filesystem::relative(path, f.dir.path()).string(), "#!/bin/sh\n");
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
};

TEST_F(DownloadTest, TheTextFileHasItsFortyFiveLines) {
  const std::string sent = download("A\r");
  ASSERT_TRUE(f.dir.exists("1407Moon.rec"));
  std::vector<std::string> expected = {
      "Marrowick's Vinylorn 1.0 - a record from the Vinylorn music database",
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
  for (int j = 1; j <= 20; ++j)
    expected.push_back(j == 1 ? padded("FIRST LIGHT", 30) : j == 12 ? padded("TWELFTH HOUR", 30) : std::string(30, ' '));
  expected.push_back("");
  expected.push_back(expected[8]);
  expected.push_back("                                Artist(s)");
  expected.push_back("");
  for (int i = 1; i <= 10; ++i)
    expected.push_back(i == 1 ? padded("JONAH QUIST \\ VOCALS", 30)
                              : i == 2 ? padded("MIA LARK \\ BASS", 30) : std::string(30, ' '));
  ASSERT_EQ(expected.size(), 45u);
  std::string text;
  for (const std::string& line : expected) text += line + "\r\n";
  EXPECT_EQ(f.dir.read("1407Moon.rec"), text);

  for (const char* shown : {"One Moment.. formatting ascii record...", "Filename: 1407Moon.rec",
                            " Select File Transfer Protocol :", "modem", "bort"})
    EXPECT_NE(sent.find(shown), std::string::npos) << shown;
  EXPECT_TRUE(f.app.inRecordMenu());
  EXPECT_TRUE(f.processes.runs.empty());
}

TEST_F(DownloadTest, YearZeroKeepsItsLeadingBlank) {
  MusicRecord record = f.storedRecord(1);
  record.releaseYear = 0;
  f.writeRecords({record});
  download("a\r");
  EXPECT_NE(f.dir.read("1407Moon.rec").find("\r\nRelease Date :  0\r\n"), std::string::npos);
}

TEST_F(DownloadTest, OnlyLettersAndDigitsOfTheTitleReachTheFileName) {
  const struct {
    const char* title;
    const char* fileName;
  } cases[] = {{";$(x)", "1407___x.rec"}, {"../ab", "1407___a.rec"}, {"AC/DC", "1407AC_D.rec"},
               {"Ab", "1407Ab__.rec"},   {"\x8E" "bba", "1407_bba.rec"}, {"-rf *", "1407_rf_.rec"},
               {"21", "140721__.rec"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    f.writeRecords({musicRecord(c.title, "X", 1990, "Rock")});
    batchFile(f.dir / "zdown.bat");
    download("Z\r");
    ASSERT_EQ(f.processes.runs.size(), 1u);
    EXPECT_EQ(f.processes.runs[0][2], c.fileName);
    f.processes.runs.clear();
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(f.dir.path()))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"music.dat", "zdown.bat"}));
}

TEST_F(DownloadTest, EachProtocolRunsItsBatchFileWithPortAndFileName) {
  for (const char* name : {"xdown.bat", "ydown.bat", "zdown.bat"}) batchFile(f.dir / name);
  f.door->caller.comPort = 2;
  const struct {
    const char* keys;
    const char* batch;
  } cases[] = {{"X\r", "xdown.bat"}, {"x\r", "xdown.bat"}, {"Y\r", "ydown.bat"}, {"z\r", "zdown.bat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    bool fileThereDuringTransfer = false;
    f.processes.onRun = [&](const std::vector<std::string>&) {
      fileThereDuringTransfer = f.dir.exists("1407Moon.rec");
      f.port->type("stale bytes from the transfer");
      return 0;
    };
    download(c.keys);
    ASSERT_EQ(f.processes.runs.size(), 1u);
    EXPECT_EQ(f.processes.runs[0],
              (std::vector<std::string>{(f.dir / c.batch).string(), "2", "1407Moon.rec"}));
    EXPECT_TRUE(fileThereDuringTransfer);
    EXPECT_FALSE(f.dir.exists("1407Moon.rec"));
    EXPECT_TRUE(f.port->input.empty()) << "input that arrived during the transfer was kept";
    f.processes.runs.clear();
  }
}

// A caller on a connection: the program gets it as its standard streams, and
// the door gives the caller's receiver a second to leave the transfer before
// it talks again.
TEST_F(DownloadTest, ACallersConnectionGoesToTheProgramAndTheDoorWaitsAfterIt) {
  batchFile(f.dir / "zdown.bat");
  f.port->streams = {5, 6};
  int sleptBefore = -1;
  f.processes.onRun = [&](const std::vector<std::string>&) {
    sleptBefore = f.clock.sleptSeconds;
    return 0;
  };
  download("Z\r");
  EXPECT_EQ(f.processes.lastStreams.input, 5);
  EXPECT_EQ(f.processes.lastStreams.output, 6);
  EXPECT_EQ(f.clock.sleptSeconds - sleptBefore, 1);
}

TEST_F(DownloadTest, OnlyAbortKeepsTheFile) {
  batchFile(f.dir / "xdown.bat");
  const struct {
    const char* keys;
    bool kept;
    bool transfer;
  } cases[] = {{"A\r", true, false}, {"a\r", true, false}, {"X\r", false, true},
               {"Q\r", false, false}, {"\r", false, false}, {"", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    std::filesystem::remove(f.dir / "1407Moon.rec");
    download(c.keys);
    EXPECT_EQ(f.dir.exists("1407Moon.rec"), c.kept);
    EXPECT_EQ(f.processes.runs.size(), c.transfer ? 1u : 0u);
    f.processes.runs.clear();
  }
}

TEST_F(DownloadTest, TheBatchFileIsFoundInTheFolderThenOnPathOrNotAtAll) {
  const std::filesystem::path bin = f.dir / "bin";
  batchFile(bin / "ydown.bat");
  batchFile(f.dir / "xdown.bat", false);
  f.environment.set("PATH", "/nonexistent::" + bin.string());

  download("Y\r");
  ASSERT_EQ(f.processes.runs.size(), 1u);
  EXPECT_EQ(f.processes.runs[0][0], (bin / "ydown.bat").string());

  f.processes.runs.clear();
  download("X\r");  // not executable, and not on PATH
  download("Z\r");  // nowhere
  EXPECT_TRUE(f.processes.runs.empty());
  EXPECT_FALSE(f.dir.exists("1407Moon.rec"));
}

}  // namespace
}  // namespace vinylorn::testing
