#include "platform/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/failure.h"
#include "tests/support/temp_dir.h"

namespace vinylorn {
namespace {

using testing::TempDir;

TEST(RecordFile, CreatesMissingFileAndReadsWhatWasWritten) {
  TempDir dir;
  RecordFile file(dir / "data.dat", 7);
  EXPECT_EQ(file.length(), 0u);
  file.write(10, "abc");
  EXPECT_EQ(file.length(), 13u);
  EXPECT_EQ(file.read(10, 3), "abc");
  EXPECT_EQ(file.read(12, 10), "c");  // short at the end of the file
}

TEST(RecordFile, ReadOnlyOpenOfMissingFileIsFileNotFound) {
  TempDir dir;
  try {
    RecordFile file(dir / "missing.dat", 42, RecordFile::Mode::ReadOnly);
    FAIL() << "opened a missing file";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, code::fileNotFound);
    EXPECT_EQ(failure.location, 42);
  }
}

// Each child appends 200 one-byte records under the lock, reading the length
// while holding it; without the lock two children would write the same slot.
TEST(FileLock, SerialisesReadModifyWriteAcrossProcesses) {
  TempDir dir;
  constexpr int children = 8, appends = 200;
  for (int c = 0; c < children; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RecordFile file(dir / "shared.dat", 0);
      for (int i = 0; i < appends; ++i) {
        FileLock lock = file.lock();
        // A second descriptor of the same file, opened and closed inside the
        // lock, must not drop it (as a classic record lock would).
        { RecordFile other(dir / "shared.dat", 0); }
        file.write(file.length(), std::string(1, static_cast<char>('a' + c)));
      }
      _exit(0);
    }
  }
  for (int c = 0; c < children; ++c) {
    int status = 0;
    wait(&status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string content = dir.read("shared.dat");
  ASSERT_EQ(content.size(), std::size_t{children * appends});
  for (int c = 0; c < children; ++c)
    EXPECT_EQ(std::count(content.begin(), content.end(), 'a' + c), appends);
}

// A file renamed over the path while a writer held the old one open: the
// writer's lock is taken on the new file, so nothing is added to the old.
TEST(FileLock, FollowsAFileRenamedOverThePath) {
  TempDir dir;
  dir.write("comments.dat", "old");
  RecordFile file(dir / "comments.dat", 0);
  replaceFile(dir / "comments.dat", "new", 0);
  FileLock lock = file.lock();
  file.write(file.length(), "+");
  EXPECT_EQ(dir.read("comments.dat"), "new+");
}

TEST(ReplaceFile, ReplacesWholeAndLeavesNoTemporary) {
  TempDir dir;
  dir.write("DOOR.SYS", "old");
  replaceFile(dir / "DOOR.SYS", "new content", 30);
  EXPECT_EQ(dir.read("DOOR.SYS"), "new content");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A file-size limit stands in for a full disk: the write fails with "Disk
// Full" and the old file stays whole.
TEST(ReplaceFile, FullDiskLeavesOldFileWhole) {
  TempDir dir;
  dir.write("DOOR.SYS", "the board's file");
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      replaceFile(dir / "DOOR.SYS", std::string(100, 'x'), 30);
    } catch (const Failure& failure) {
      _exit(failure.code == code::diskFull && failure.location == 30 ? 0 : 1);
    }
    _exit(2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.read("DOOR.SYS"), "the board's file");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(AppendToFile, CreatesAndAppends) {
  TempDir dir;
  appendToFile(dir / "HNGWAY.ERR", "one\r\n", 0);
  appendToFile(dir / "HNGWAY.ERR", "two\r\n", 0);
  EXPECT_EQ(dir.read("HNGWAY.ERR"), "one\r\ntwo\r\n");
}

TEST(FindIgnoringCase, FindsFileAndFoldersInAnotherCase) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Node1");
  std::ofstream(dir / "Node1" / "door.sys") << "x";
  EXPECT_EQ(findIgnoringCase(dir / "NODE1" / "DOOR.SYS"), dir / "Node1" / "door.sys");
  EXPECT_EQ(findIgnoringCase(dir / "Node1" / "door.sys"), dir / "Node1" / "door.sys");
  EXPECT_EQ(findIgnoringCase(dir / "NODE2" / "DOOR.SYS"), dir / "NODE2" / "DOOR.SYS");
}

TEST(FileReadable, FalseForMissingFilesAndFolders) {
  TempDir dir;
  dir.write("a.txt", "");
  EXPECT_TRUE(fileReadable(dir / "a.txt"));
  EXPECT_FALSE(fileReadable(dir / "b.txt"));
  EXPECT_FALSE(fileReadable(dir.path()));
}

}  // namespace
}  // namespace vinylorn
