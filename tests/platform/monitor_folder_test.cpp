/*
 * Exercises the folder of per-node monitor sockets and status files on a real file system. The
 * fixture makes a temporary directory, creates the folder inside it and, when a test ends, closes
 * the sockets that test bound. A bound socket counts as live while its descriptor stays open, so
 * the tests set a scene from open sockets, stale socket files and plain files, then compare names,
 * modes and probe results. The status-file tests at the end need no folder object: they write or
 * spell out a record, parse it and compare the fields.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/failure.h"
#include "platform/monitor_folder.h"
#include "tests/support/temp_dir.h"

namespace vinylorn {
namespace {

mode_t modeOf(const std::filesystem::path& path) {
  // lstat looks at the entry itself, so a symbolic link would show its own mode and not that of
  // its target.
  struct stat state {};
  EXPECT_EQ(::lstat(path.c_str(), &state), 0) << path;
  return state.st_mode & 07777;
}

// What a door killed outright leaves: a socket file nobody listens on.
void leaveStaleSocket(const std::filesystem::path& path) {
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  // bind() creates the file and close() does not remove it, so the name stays behind while
  // connections to it are refused.
  ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(descriptor);
}

class MonitorFolderTest : public ::testing::Test {
 protected:
  MonitorFolderTest() { folder.create(); }
  ~MonitorFolderTest() override {
    for (int descriptor : open) ::close(descriptor);
  }
  BoundSocket bind(int node) {
    BoundSocket bound = folder.bindNode(node);
    // Holding the descriptor keeps the socket live until the fixture goes, which is what makes a
    // second bind of the same node collide with the first.
    open.push_back(bound.descriptor);
    return bound;
  }

  testing::TempDir dir;
  // Built from dir, so it has to be declared after it.
  MonitorFolder folder{dir / "monitor"};
  std::vector<int> open;
};

TEST_F(MonitorFolderTest, OnlyTheDoorsUserMayEnterTheFolderOrUseTheSocket) {
  EXPECT_EQ(modeOf(folder.path()), 0700u);
  const BoundSocket bound = bind(7);
  EXPECT_EQ(bound.path, folder.path() / "node7.sock");
  EXPECT_EQ(modeOf(bound.path), 0600u);
  EXPECT_EQ(probeSocket(bound.path), SocketState::Live);
  folder.create();  // an existing folder is used as it is
  EXPECT_EQ(probeSocket(bound.path), SocketState::Live);
}

TEST_F(MonitorFolderTest, ASecondLiveDoorOfTheNodeGetsANameOfItsOwn) {
  EXPECT_EQ(bind(3).path.filename(), "node3.sock");
  EXPECT_EQ(bind(3).path.filename(), "node3-2.sock");
  EXPECT_EQ(bind(3).path.filename(), "node3-3.sock");
  // Node 30 begins like node 3 but is another node, so it gets no suffix.
  EXPECT_EQ(bind(30).path.filename(), "node30.sock");
}

TEST_F(MonitorFolderTest, AStaleSocketIsReplacedAndAFileInTheWayIsLeftAlone) {
  leaveStaleSocket(folder.path() / "node4.sock");
  dir.write("monitor/node4.status", "node 4\ncaller GONE\n");
  EXPECT_EQ(probeSocket(folder.path() / "node4.sock"), SocketState::Stale);
  // Binding takes over the dead socket's name and also drops the status file left beside it, which
  // described the dead door.
  EXPECT_EQ(bind(4).path.filename(), "node4.sock");
  EXPECT_FALSE(dir.exists("monitor/node4.status"));
  EXPECT_EQ(probeSocket(folder.path() / "node4.sock"), SocketState::Live);

  dir.write("monitor/node5.sock", "not a socket");
  EXPECT_EQ(bind(5).path.filename(), "node5-2.sock");
  EXPECT_EQ(dir.read("monitor/node5.sock"), "not a socket");
}

TEST_F(MonitorFolderTest, TheListingRemovesWhatDeadDoorsLeftAndNothingLive) {
  const BoundSocket live = bind(1);
  dir.write("monitor/node1.status", "node 1\n");
  leaveStaleSocket(folder.path() / "node2.sock");
  dir.write("monitor/node2.status", "node 2\n");
  dir.write("monitor/node9.status", "node 9\n");  // its socket already gone
  dir.write("monitor/notes.txt", "the sysop's own");

  // Listing also cleans up: node 1 keeps both files, node 2 loses both, node 9 loses a status that
  // has no socket, and notes.txt is left alone.
  EXPECT_EQ(folder.liveSockets(), std::vector<std::filesystem::path>{live.path});
  EXPECT_TRUE(dir.exists("monitor/node1.sock"));
  EXPECT_TRUE(dir.exists("monitor/node1.status"));
  EXPECT_FALSE(dir.exists("monitor/node2.sock"));
  EXPECT_FALSE(dir.exists("monitor/node2.status"));
  EXPECT_FALSE(dir.exists("monitor/node9.status"));
  EXPECT_TRUE(dir.exists("monitor/notes.txt"));
  EXPECT_EQ(probeSocket(folder.path() / "node2.sock"), SocketState::Missing);
}

TEST_F(MonitorFolderTest, APathTooLongForASocketIsToldNotCut) {
  // A Unix socket address has room for 107 bytes and a closing NUL. 120 letters still make a legal
  // directory name, so create() succeeds and bindNode() is the call that must fail.
  const std::filesystem::path deep = dir / std::string(120, 'd');
  MonitorFolder far(deep);
  far.create();
  try {
    far.bindNode(1);
    FAIL() << "bound";
  } catch (const Failure& failure) {
    EXPECT_NE(failure.detail.find("monitor socket path longer than 107 bytes"), std::string::npos) << failure.detail;
  }
}

TEST_F(MonitorFolderTest, AFileWhereTheFolderShouldBeIsAFailure) {
  dir.write("plain", "x");
  EXPECT_THROW(MonitorFolder(dir / "plain").create(), Failure);
  // create() makes one level of folder, so a missing parent is a failure too.
  EXPECT_THROW(MonitorFolder(dir / "missing" / "deeper").create(), Failure);
}

TEST(NodeStatusFile, ReadsBackWhatWasWrittenAndNoValueBreaksALine) {
  testing::TempDir dir;
  // The file holds one value a line, so a line break inside a value is written as a space:
  // "JOHN\nDOE" comes back as "JOHN DOE", and the trailing "\r" as a trailing space.
  NodeStatus status{12, "JOHN\nDOE", 55, "browsing record 7\r", "/bbs/doors/vinylorn", 4242, 1700000000, 1700000300};
  writeNodeStatus(dir / "node12.status", status);
  EXPECT_EQ(modeOf(dir / "node12.status"), 0600u);
  const std::optional<NodeStatus> back = parseNodeStatus(dir.read("node12.status"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->node, 12);
  EXPECT_EQ(back->callerName, "JOHN DOE");
  EXPECT_EQ(back->minutesLeft, 55);
  EXPECT_EQ(back->activity, "browsing record 7 ");
  EXPECT_EQ(back->folder, "/bbs/doors/vinylorn");
  EXPECT_EQ(back->pid, 4242);
  EXPECT_EQ(back->startedAt, 1700000000);
  EXPECT_EQ(back->writtenAt, 1700000300);
}

TEST(NodeStatusFile, WhatIsNoStatusIsNone) {
  EXPECT_FALSE(parseNodeStatus(""));
  EXPECT_FALSE(parseNodeStatus("caller JOHN\n"));
  EXPECT_FALSE(parseNodeStatus("node seven\n"));
  // A readable node number is enough for a status; minutes that are no number stay 0 and do not
  // spoil the rest.
  const std::optional<NodeStatus> partial = parseNodeStatus("node 3\nminutes-left lots\npid\n");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->node, 3);
  EXPECT_EQ(partial->minutesLeft, 0);
}

}  // namespace
}  // namespace vinylorn
