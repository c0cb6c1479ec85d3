/*
 * Runs a real MonitorSession on one end of a Unix socket pair while the test plays the door on the
 * other. It all happens in one thread: the door's messages and the sysop's key presses are queued
 * first, run() then works through them until the session ends, and the assertions look at the
 * SessionEnd, the fake console and what the session sent back. A test with no other ending
 * half-closes the door's end, so that run() meets an end of file after the last message.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "monitor/monitor_session.h"
#include "nodelink/monitor_protocol.h"
#include "platform/files.h"
#include "testkit/temp_dir.h"
#include "tests/support/fakes.h"
#include "tests/support/monitor_wire.h"

namespace vinylorn::testing {
namespace {

using namespace std::string_literals;

// Rows count from 1, as in terminal sequences: with 80 columns, row 25 starts at cell 24 * 80 =
// 1920. The mask keeps the character in the low byte and drops the rest of the cell.
std::string rowOf(const LocalScreen::Cells& cells, int row) {
  std::string text;
  for (int column = 0; column < LocalScreen::columns; ++column)
    text += static_cast<char>(cells[static_cast<std::size_t>((row - 1) * LocalScreen::columns + column)] & 0xFF);
  return text;
}

// The door's end of a monitor's connection.
struct SessionTest : ::testing::Test {
  SessionTest() {
    int pair[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    door = FileDescriptor(pair[0]);
    monitor = FileDescriptor(pair[1]);
    // Text goes to rows 1 and 24, and row 25 stays blank. A notice on the bottom row therefore
    // stands out, and row 24 shows whether it spilled upwards.
    doorScreen.write("\x1b[2J\x1b[1;33mRecord #12\x1b[24;1HJOHN DOE");
    settings.detachKey = '\x1d';
  }

  void doorSends(wire::MessageType type, std::string_view payload) {
    const std::string message = wire::encodeMessage(type, payload);
    // Nobody reads the other end until run(), so a message must fit in the socket's buffer whole;
    // a short send fails the test here.
    ASSERT_EQ(::send(door.get(), message.data(), message.size(), MSG_NOSIGNAL), static_cast<ssize_t>(message.size()));
  }
  void doorSendsScreen() { doorSends(wire::MessageType::Screen, wire::encodeScreen(doorScreen)); }
  // The door has said all it says; the monitor can still answer.
  void doorFallsSilent() { ::shutdown(door.get(), SHUT_WR); }
  // The session only borrows the descriptor. The fixture still owns it after run(), and a test
  // that wants the door to see end of file has to drop it itself.
  SessionEnd run() { return MonitorSession(monitor.get(), console, processes, clock, settings).run(); }

  std::vector<wire::Message> doorReceived() {
    wire::MessageReader reader;
    bool closed = false;
    return receiveMessages(door.get(), reader, closed);
  }

  FileDescriptor door;
  FileDescriptor monitor;
  LocalScreen doorScreen;
  FakeConsole console;
  FakeProcessRunner processes;
  FakeMonotonicClock clock;
  SessionSettings settings;
};

TEST_F(SessionTest, TheNodesScreenIsShownCellForCell) {
  doorSendsScreen();
  doorFallsSilent();
  EXPECT_EQ(run(), SessionEnd::CallEnded);
  EXPECT_EQ(console.shown, doorScreen.cells());
}

TEST_F(SessionTest, AConnectionClosedWhileTheNodeGoesOnIsADrop) {
  // The stream is the same as in the test above; this callback alone turns CallEnded into Dropped.
  settings.nodeGoesOn = [] { return true; };
  doorSendsScreen();
  doorFallsSilent();
  EXPECT_EQ(run(), SessionEnd::Dropped);
}

TEST_F(SessionTest, SysopKeysGoToTheNodeAndTheDetachKeyStaysHere) {
  console.pressExtended(0x48);  // Up
  console.press("a");
  console.press("\x1b");
  console.press("\x1d");
  console.press("b");  // after detaching: never sent
  EXPECT_EQ(run(), SessionEnd::Detached);
  // Closing this end leaves the keys already sent readable at the door, followed by end of file.
  monitor = FileDescriptor();
  std::vector<std::string> keys;
  for (const auto& message : doorReceived()) {
    EXPECT_EQ(message.type, wire::MessageType::Key);
    keys.push_back(message.payload);
  }
  // The extended key 0x48 travels as two bytes, NUL and 'H' (0x48). The s suffix keeps the NUL,
  // where a plain literal would end.
  EXPECT_EQ(keys, (std::vector<std::string>{"\0H"s, "a", "\x1b"}));
}

// A sysop holding a key, or a terminal pasting many at once, hands over a
// burst far beyond what the monitor keeps itself; the socket has room.
TEST_F(SessionTest, EveryKeyOfABurstReachesTheDoorWhileItsSocketHasRoom) {
  const int burst = 10000;
  for (int key = 0; key < burst; ++key) console.pressExtended(0x48);  // Up
  // The detach key stands behind the burst, so by the time run() returns, all 10000 keys before it
  // must have been passed on.
  console.press("\x1d");
  EXPECT_EQ(run(), SessionEnd::Detached);
  monitor = FileDescriptor();
  int ups = 0;
  for (const auto& message : doorReceived()) ups += message.type == wire::MessageType::Key && message.payload == "\0H"s;
  EXPECT_EQ(ups, burst);
}

TEST_F(SessionTest, AConnectionClosedBeforeAnyScreenIsARefusal) {
  ::shutdown(door.get(), SHUT_RDWR);
  EXPECT_EQ(run(), SessionEnd::Refused);
}

TEST_F(SessionTest, WhatNoDoorSendsEndsTheSession) {
  doorSendsScreen();
  // A Key message travels from monitor to door only. The door's end stays open here, so Broken has
  // to come from the message and not from an end of file.
  doorSends(wire::MessageType::Key, "a");
  EXPECT_EQ(run(), SessionEnd::Broken);
}

TEST_F(SessionTest, TheShellRunsHereInTheDoorsFolderAndTheDoorHearsWhenItEnds) {
  TempDir doorFolder;
  const std::filesystem::path startedIn = std::filesystem::current_path();
  settings.shell = {"/bin/zsh"};
  console.terminal = true;
  // Called in the middle of run(), the one moment when the changed folder and the suspended
  // console can be observed.
  processes.onRun = [&](const std::vector<std::string>&) {
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(doorFolder.path()));
    EXPECT_EQ(console.suspends, 1);
    EXPECT_EQ(console.resumes, 0);
    return 0;
  };
  doorSendsScreen();
  doorSends(wire::MessageType::Shell, std::filesystem::canonical(doorFolder.path()).string());
  doorFallsSilent();
  EXPECT_EQ(run(), SessionEnd::CallEnded);
  ASSERT_EQ(processes.runs.size(), 1u);
  EXPECT_EQ(processes.runs[0], std::vector<std::string>{"/bin/zsh"});
  EXPECT_EQ(processes.lastStreams.input, console.terminalDescriptor());
  EXPECT_EQ(console.resumes, 1);
  // The working folder belongs to the whole process, so the session has to put it back once the
  // shell is done.
  EXPECT_EQ(std::filesystem::current_path(), startedIn);
  const std::vector<wire::Message> answered = doorReceived();
  ASSERT_EQ(answered.size(), 1u);
  EXPECT_EQ(answered[0].type, wire::MessageType::ShellEnded);
}

TEST_F(SessionTest, ATerminalTooSmallIsToldTheSizeItNeeds) {
  settings.terminalSize = [] { return std::pair<int, int>{70, 20}; };
  doorSendsScreen();
  doorFallsSilent();
  EXPECT_EQ(run(), SessionEnd::CallEnded);
  EXPECT_EQ(rowOf(console.shown, 1).substr(0, 23), "This terminal is 70x20;");
  EXPECT_EQ(rowOf(console.shown, 2).substr(0, 24), "the monitor needs 80x25.");
}

TEST_F(SessionTest, TheDetachKeyIsShownOverTheBottomRowOnAttach) {
  settings.notice = "node 1 (JOHN DOE).  Ctrl-] detaches.";
  // The fake clock never moves in this test, so the notice is still up when the session ends.
  settings.noticeTime = std::chrono::minutes(1);
  doorSendsScreen();
  doorFallsSilent();
  EXPECT_EQ(run(), SessionEnd::CallEnded);
  // One space, 36 characters of notice and 43 spaces fill the 80 columns, leaving nothing of the
  // node's row visible beside it.
  EXPECT_EQ(rowOf(console.shown, 25), " node 1 (JOHN DOE).  Ctrl-] detaches." + std::string(43, ' '));
  EXPECT_EQ(rowOf(console.shown, 24), rowOf(doorScreen.cells(), 24));
}

TEST_F(SessionTest, TheNoticeLeavesTheBottomRowToTheNodeWhenItsTimeIsUp) {
  settings.notice = "node 1 (JOHN DOE).  Ctrl-] detaches.";
  settings.noticeTime = std::chrono::seconds(5);
  int noticesShown = 0;
  // Moves the clock from inside the update that draws the notice, so its time runs out while run()
  // is still going. Updates without the notice leave the clock alone.
  console.onUpdate = [&] {
    if (!rowOf(console.shown, 25).starts_with(" node 1")) return;
    ++noticesShown;
    clock.advance(settings.noticeTime);
  };
  doorSendsScreen();
  doorFallsSilent();
  EXPECT_EQ(run(), SessionEnd::CallEnded);
  EXPECT_EQ(noticesShown, 1);
  EXPECT_EQ(rowOf(console.shown, 25), rowOf(doorScreen.cells(), 25));
}

TEST_F(SessionTest, TheSysopsFirstKeyEndsTheNotice) {
  settings.notice = "node 1 (JOHN DOE).  Ctrl-] detaches.";
  settings.noticeTime = std::chrono::minutes(1);
  // With the clock standing still, only this key can take the notice away before its minute is up.
  console.press("a");
  doorSendsScreen();
  doorFallsSilent();
  EXPECT_EQ(run(), SessionEnd::CallEnded);
  EXPECT_EQ(rowOf(console.shown, 25), rowOf(doorScreen.cells(), 25));
}

}  // namespace
}  // namespace vinylorn::testing
