#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "core/failure.h"
#include "testkit/temp_dir.h"
#include "tests/support/child_process.h"

namespace vinylorn {
namespace {

using testing::ChildProcess;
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
  std::vector<ChildProcess> writers;
  for (int c = 0; c < children; ++c) {
    writers.emplace_back([&dir, c] {
      RecordFile file(dir / "shared.dat", 0);
      for (int i = 0; i < appends; ++i) {
        FileLock lock = file.lock();
        // A second descriptor of the same file, opened and closed inside the
        // lock, must not drop it (as a classic record lock would).
        { RecordFile other(dir / "shared.dat", 0); }
        file.write(file.length(), std::string(1, static_cast<char>('a' + c)));
      }
      return 0;
    });
    ASSERT_GE(writers.back().pid(), 0);
  }
  for (ChildProcess& writer : writers) EXPECT_EQ(writer.wait(), 0);
  std::string content = dir.read("shared.dat");
  ASSERT_EQ(content.size(), std::size_t{children * appends});
  for (int c = 0; c < children; ++c) EXPECT_EQ(std::count(content.begin(), content.end(), 'a' + c), appends);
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

// F_OFD_SETLK without waiting: true when the lock was free (and is taken).
bool lockIsFree(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A replacement committed under the old file's lock: until both locks go,
// no other process locks either file, and a writer that opened the old file
// before the rename writes to the new one once it gets its turn.
TEST(Replacement, TheNewFileIsLockedFromItsRenameAndWritersFollowIt) {
  TempDir dir;
  dir.write("music.dat", "old");
  int opened[2], go[2];
  ASSERT_EQ(pipe(opened), 0);
  ASSERT_EQ(pipe(go), 0);
  // Each child opens the file before the replacement and acts after it.
  const auto child = [&](auto opening, auto body) {
    ChildProcess started([&] {
      auto early = opening();
      char byte = 1;
      (void)!write(opened[1], &byte, 1);
      (void)!read(go[0], &byte, 1);
      return body(early);
    });
    char byte;
    EXPECT_EQ(read(opened[0], &byte, 1), 1);
    return started;
  };
  ChildProcess prober = child([&] { return open((dir / "music.dat").c_str(), O_RDWR); },
                              [&](int early) {
                                const int fresh = open((dir / "music.dat").c_str(), O_RDWR);
                                return (lockIsFree(early) ? 1 : 0) + (lockIsFree(fresh) ? 2 : 0);
                              });
  ChildProcess writer = child([&] { return RecordFile(dir / "music.dat", 0); },
                              [](RecordFile& early) {
                                FileLock lock = early.lock();
                                early.write(early.length(), "+");
                                return 0;
                              });

  RecordFile old(dir / "music.dat", 0);
  std::optional<FileLock> oldLock = old.lock();
  Replacement replacement(dir / "music.dat", 0);
  replacement.append("new");
  std::optional<LockedFile> replaced = replacement.commit();
  const char byte = 1;
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  EXPECT_EQ(prober.wait(), 0) << "1: the old file was free, 2: the new one";
  EXPECT_EQ(dir.read("music.dat"), "new");
  oldLock.reset();
  replaced.reset();
  EXPECT_EQ(writer.wait(), 0);
  EXPECT_EQ(dir.read("music.dat"), "new+");
}

TEST(Replacement, ALinkStaysAndTheFileItNamesIsReplaced) {
  TempDir dir;
  std::filesystem::create_directory(dir / "shared");
  std::filesystem::create_directory(dir / "node");
  dir.write("shared/music.dat", "old");
  std::filesystem::create_symlink("../shared/music.dat", dir / "node" / "music.dat");
  replaceFile(dir / "node" / "music.dat", "new", 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "node" / "music.dat"));
  EXPECT_EQ(dir.read("shared/music.dat"), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "node"), {}), 1);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "shared"), {}), 1);
}

TEST(Replacement, AFlushedScratchFileLeftBehindCanBeCommitted) {
  TempDir dir;
  dir.write("rating.dat", "old");
  EXPECT_FALSE(commitLeftScratch(dir / "rating.dat", 0));
  dir.write("rating.$$$", "new");
  EXPECT_TRUE(commitLeftScratch(dir / "rating.dat", 0));
  EXPECT_EQ(dir.read("rating.dat"), "new");
  EXPECT_FALSE(dir.exists("rating.$$$"));
}

TEST(RecordFile, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "music.dat").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "rating.dat");
  for (const char* name : {"music.dat", "rating.dat"}) {
    for (RecordFile::Mode mode : {RecordFile::Mode::ReadOnly, RecordFile::Mode::ReadWrite}) {
      SCOPED_TRACE(name);
      try {
        RecordFile file(dir / name, 120, mode);
        ADD_FAILURE() << "opened";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.code, code::pathFileAccessError);
        EXPECT_EQ(failure.location, 120);
      }
    }
    EXPECT_FALSE(RecordFile::openForReading(dir / name, 0));
  }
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
  ChildProcess writer([&dir] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      replaceFile(dir / "DOOR.SYS", std::string(100, 'x'), 30);
    } catch (const Failure& failure) {
      return failure.code == code::diskFull && failure.location == 30 ? 0 : 1;
    }
    return 2;
  });
  ASSERT_GE(writer.pid(), 0);
  EXPECT_EQ(writer.wait(), 0);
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
