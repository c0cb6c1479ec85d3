/*
 * Runs real programs through SpawnProcessRunner, and looks programs up with findProgram. run takes
 * the streams directly, while runOnLine takes them from a TransferLine, tells it of start and
 * finish, and asks a callback whether to go on. The scripts report through files in a TempDir: the
 * process id in "pid" tells a test that the script is ready and which group to look for in /proc.
 * The tests need a Linux /proc, /bin/sh and python3.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/file_descriptor.h"
#include "testkit/temp_dir.h"

namespace vinylorn {
namespace {

TEST(SpawnProcessRunner, RunsWithAnArgumentVectorAndGivenStreams) {
  testing::TempDir dir;
  const FileDescriptor out(::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(out);
  SystemClock clock;
  SpawnProcessRunner runner(clock);
  // The argument reaches the program as one word, metacharacters and all.
  EXPECT_EQ(runner.run({"/bin/echo", "a;b $(c)"}, {-1, out.get(), -1}, {}), 0);
  // A shell would have ended the command at the semicolon and run c; here echo prints the word as
  // it got it and adds the line end.
  EXPECT_EQ(dir.read("out.txt"), "a;b $(c)\n");
}

TEST(SpawnProcessRunner, ExitStatusAndMissingPrograms) {
  SystemClock clock;
  SpawnProcessRunner runner(clock);
  EXPECT_EQ(runner.run({"/bin/sh", "-c", "exit 3"}, {}, {}), 3);
  // A program that cannot be started and an empty argument vector both give -1, which no exit
  // status (0 to 255) can be mistaken for.
  EXPECT_EQ(runner.run({"/no/such/program"}, {}, {}), -1);
  EXPECT_EQ(runner.run({}, {}, {}), -1);
}

TEST(SpawnProcessRunner, ChildGetsDefaultSigpipeEvenWhenTheDoorIgnoresIt) {
  // An ignored signal stays ignored across exec, so the child has the default only if the runner
  // puts it back.
  signal(SIGPIPE, SIG_IGN);
  SystemClock clock;
  SpawnProcessRunner runner(clock);
  // "yes" ends by SIGPIPE only when the signal is at its default.
  int status = runner.run({"/bin/sh", "-c", "yes | head -n 1 >/dev/null; exit 0"}, {}, {});
  EXPECT_EQ(status, 0);
  // A shell cannot reset by trap a signal that was ignored when it started, so the trap here does
  // not hide a missing reset. Death by a signal is reported as 128 plus its number, for SIGPIPE
  // 128 + 13 = 141.
  EXPECT_EQ(runner.run({"/bin/sh", "-c", "trap - PIPE; kill -s PIPE $$"}, {}, {}), 128 + SIGPIPE);
  // The setting belongs to the whole test process, so later tests would inherit it.
  signal(SIGPIPE, SIG_DFL);
}

// A line for the child's streams as given, which waits for the child's end.
class TestLine final : public TransferLine {
 public:
  explicit TestLine(ChildStreams streams = {ChildStreams::inherited, ChildStreams::inherited, ChildStreams::discarded})
      : streams_(streams) {}
  ChildStreams streams() const override { return streams_; }
  void programStarted() override { ++started; }
  // Returns when ready can be read or is hung up, or when the time is over. With a negative ready
  // poll gets no descriptors and only sleeps.
  void wait(int ready, int milliseconds) override {
    pollfd end{ready, POLLIN, 0};
    poll(&end, ready >= 0 ? 1 : 0, milliseconds);
  }
  bool callerGone() override { return false; }
  void finish() override { ++finished; }
  int started = 0, finished = 0;

 private:
  ChildStreams streams_;
};

// Processes of a group that still run (a zombie waits only for its reaper).
std::vector<int> liveMembers(int group) {
  std::vector<int> live;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the entries of /proc whose names are all digits are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program's name stands in parentheses and may hold spaces or parentheses itself, so the
    // fields are counted from the last one.
    const auto close = text.rfind(')');
    // A process may end between the listing and the read; its text is then empty and it is passed
    // over.
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0, memberGroup = 0;
    // Skips the parenthesis and the space after it: "812 (sh) S 811 812" gives state S, parent 811
    // and group 812.
    if (std::sscanf(text.c_str() + close + 2, "%c %d %d", &state, &parent, &memberGroup) == 3 && memberGroup == group &&
        state != 'Z')
      live.push_back(std::stoi(name));
  }
  return live;
}

// Waits until the script has written its process id (and set up its traps).
int scriptPid(const testing::TempDir& dir) {
  // The shell creates the file before echo fills it, so the wait is for text and not for the file.
  // It gives up after about 500 * 10 ms = 5 s, and the result is then -1.
  for (int i = 0; i < 500 && dir.read("pid").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string pid = dir.read("pid");
  return pid.empty() ? -1 : std::stoi(pid);
}

TEST(SpawnProcessRunner, OnALineTheChildLeadsAGroupOfItsOwn) {
  testing::TempDir dir;
  SystemClock clock;
  SpawnProcessRunner runner(clock);
  TestLine line;
  // The fifth field of stat is the process group. The script writes its id only if the two are
  // equal, so a missing id means that it does not lead a group.
  const int status = runner.runOnLine(
      {"/bin/sh", "-c",
       "read -r _ _ _ _ group _ < /proc/$$/stat; [ \"$group\" = $$ ] && echo $$ > " + (dir / "pid").string()},
      line, {}, [] { return true; });
  EXPECT_EQ(status, 0);
  EXPECT_NE(scriptPid(dir), -1) << "not its own group";
  EXPECT_NE(scriptPid(dir), getpgrp());
  EXPECT_EQ(line.started, 1);
  EXPECT_EQ(line.finished, 1);
}

TEST(SpawnProcessRunner, AChildGetsItsThreeStreamsAndNoOtherDescriptor) {
  testing::TempDir dir;
  const FileDescriptor leaked(dup(STDERR_FILENO));  // no close-on-exec, as the board's socket
  // Below 3 the copy would pass for one of the child's own streams, and the listing could not show
  // it as leaked.
  ASSERT_GE(leaked.get(), 3);
  const FileDescriptor out(::open((dir / "fds").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(out);
  // Each number is tested by its path, because reading the directory would itself open a
  // descriptor and add it to the list.
  const std::vector<std::string> listing{
      "/usr/bin/python3", "-c",
      "import os, sys; print(*[fd for fd in range(1024) if os.path.exists(f'/proc/self/fd/{fd}')])"};
  SystemClock clock;
  SpawnProcessRunner runner(clock);
  EXPECT_EQ(runner.run(listing, {ChildStreams::discarded, out.get(), ChildStreams::discarded}, {}), 0);
  TestLine line({ChildStreams::discarded, out.get(), ChildStreams::discarded});
  EXPECT_EQ(runner.runOnLine(listing, line, {}, [] { return true; }), 0);
  // Both runs write through the same open file and share its offset, so the second line follows
  // the first.
  EXPECT_EQ(dir.read("fds"), "0 1 2\n0 1 2\n");
}

// Asked to stop, the runner ends the child's whole group: TERM, which a
// program may act on, and KILL after the grace period for what ignores it,
// a grandchild too.
TEST(SpawnProcessRunner, AChildThatMustStopEndsWithItsWholeGroup) {
  // Each script sets its traps before it writes pid, so a stop asked for once pid is there cannot
  // come too early for them.
  const struct {
    const char* name;
    std::string script;
    bool termSeen;
  } cases[] = {
      {"acts on TERM", "trap 'echo term > seen; exit 0' TERM; echo $$ > pid; while :; do sleep 0.05; done", true},
      {"ignores TERM, with a grandchild",
       "trap '' TERM; (trap '' TERM; while :; do sleep 0.05; done) & echo $$ > pid; while :; do sleep 0.05; done",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    SystemClock clock;
    SpawnProcessRunner runner(clock);
    TestLine line;
    // Asked once the script runs with its traps set, the door says stop.
    const int status = runner.runOnLine({"/bin/sh", "-c", "cd " + dir.path().string() + " && " + c.script}, line, {},
                                        [&] { return scriptPid(dir) < 0; });
    // The script leads its group, so its process id is also the id of the group.
    const int group = scriptPid(dir);
    ASSERT_GT(group, 0);
    // The first script ends by its own exit 0 in the trap; the second has to be killed, which
    // gives 128 + 9 = 137.
    EXPECT_EQ(status, c.termSeen ? 0 : 128 + SIGKILL);
    EXPECT_EQ(dir.exists("seen"), c.termSeen);
    std::vector<int> live = liveMembers(group);
    for (int i = 0; i < 100 && !live.empty(); ++i) {  // KILL takes a moment to land
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      live = liveMembers(group);
    }
    EXPECT_TRUE(live.empty()) << live.size() << " of the group still run";
    EXPECT_EQ(line.finished, 1);
  }
}

// The program's own end ends what it left in its group, as when the door
// stops waiting early: a child left running (a transfer script's
// "sleep 333 &") would go on writing into the caller's line.
TEST(SpawnProcessRunner, WhatAProgramLeavesInItsGroupEndsWithIt) {
  const struct {
    const char* name;
    const char* leftBehind;
  } cases[] = {
      {"a child in the background", "sleep 333 &"},
      {"a child that ignores TERM", "(trap '' TERM; while :; do sleep 0.05; done) &"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    SystemClock clock;
    SpawnProcessRunner runner(clock);
    TestLine line;
    // The ampersand that ends each leftBehind already separates commands, so no semicolon follows:
    // "sleep 333 & echo $$ > pid; exit 4".
    const std::string script = "cd " + dir.path().string() + "; " + c.leftBehind + " echo $$ > pid; exit 4";
    // The callback never asks for a stop, so the group is ended because the program is. The status
    // stays the program's own 4, whatever happens to the child it left.
    EXPECT_EQ(runner.runOnLine({"/bin/sh", "-c", script}, line, {}, [] { return true; }), 4);
    const int group = scriptPid(dir);
    ASSERT_GT(group, 0);
    std::vector<int> live = liveMembers(group);
    for (int i = 0; i < 100 && !live.empty(); ++i) {  // KILL takes a moment to land
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      live = liveMembers(group);
    }
    EXPECT_TRUE(live.empty()) << live.size() << " of the group still run";
    EXPECT_EQ(line.finished, 1);
  }
}

TEST(SpawnProcessRunner, OnALineTheProgramRunsInItsFolderWithItsErrorOutput) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "own");
  const FileDescriptor errors(::open((dir / "errors").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(errors);
  SystemClock clock;
  SpawnProcessRunner runner(clock);
  TestLine line;
  // This line discards error output by default, so the complaint reaches the file only through the
  // error descriptor given here.
  EXPECT_EQ(runner.runOnLine({"/bin/sh", "-c", "pwd > here; echo complaint >&2"}, line,
                             {.folder = dir / "own", .error = errors.get()}, [] { return true; }),
            0);
  // The script names "here" without a path, so finding it in own shows the working folder as much
  // as the text does.
  EXPECT_EQ(dir.read("own/here"), (dir / "own").string() + "\n");
  EXPECT_EQ(dir.read("errors"), "complaint\n");
}

TEST(SpawnProcessRunner, OnALineExitStatusAndMissingPrograms) {
  SystemClock clock;
  SpawnProcessRunner runner(clock);
  TestLine line;
  EXPECT_EQ(runner.runOnLine({"/bin/sh", "-c", "exit 3"}, line, {}, [] { return true; }), 3);
  // A line of its own, since the counter of the first already stands at 1.
  TestLine missing;
  EXPECT_EQ(runner.runOnLine({"/no/such/program"}, missing, {}, [] { return true; }), -1);
  EXPECT_EQ(missing.started, 1) << "the door's copies of the program's ends are closed all the same";
}

TEST(FindProgram, LooksInTheFolderThenOnPathForARegularExecutableFile) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "bin");
  std::filesystem::create_directories(dir / "xdown.bat.d");
  // ydown.bat is in both places, to show which one wins; plain.bat can be read but not executed.
  for (const char* name : {"ydown.bat", "bin/ydown.bat", "bin/zdown.bat", "plain.bat"}) {
    dir.write(name, "#!/bin/sh\n");
    std::filesystem::permissions(dir / name, std::string_view(name) == "plain.bat" ? std::filesystem::perms::owner_read
                                                                                   : std::filesystem::perms::owner_all);
  }
  // The search has to get past a folder that does not exist and an empty entry before it comes to
  // bin.
  const std::string path = "/nonexistent::" + (dir / "bin").string();
  EXPECT_EQ(findProgram(dir.path(), "ydown.bat", path), (dir / "ydown.bat").string());
  EXPECT_EQ(findProgram(dir.path(), "zdown.bat", path), (dir / "bin" / "zdown.bat").string());
  EXPECT_EQ(findProgram(dir.path(), "plain.bat", path), std::nullopt);
  // A directory usually has execute permission too, so the permission alone does not make a
  // program.
  EXPECT_EQ(findProgram(dir.path(), "xdown.bat.d", path), std::nullopt);
  EXPECT_EQ(findProgram(dir.path(), "xdown.bat", ""), std::nullopt);
}

}  // namespace
}  // namespace vinylorn
