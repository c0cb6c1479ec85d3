/*
 * Tests the folder that doors and monitors share: naming, binding and probing sockets, clearing up
 * after dead doors, deciding whether a folder may be relied on, and writing and reading the status
 * file beside a socket. The tests use real files, with stale sockets, links, a FIFO and wide modes
 * set up through system calls. A socket counts as live only while somebody holds it open, so a
 * test keeps its BoundSocket as long as the node has to exist. The rules of trust are also tested
 * on bare facts, which covers owners that the test's own user could not create.
 */
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>

#include "core/failure.h"
#include "nodelink/monitor_folder.h"
#include "platform/files.h"
#include "testkit/temp_dir.h"

namespace vinylorn {
namespace {

// lstat() describes a link itself and not its target. The mask keeps the permission bits along
// with the setuid, setgid and sticky bits, and drops the file type.
mode_t modeOf(const std::filesystem::path& path) {
  struct stat state {};
  EXPECT_EQ(::lstat(path.c_str(), &state), 0) << path;
  return state.st_mode & 07777;
}

// What a door killed outright leaves: a socket file nobody listens on.
void leaveStaleSocket(const std::filesystem::path& path) {
  // Closed when the function returns, and never listened on. The file that bind() made outlives
  // it, as nothing unlinks it.
  const FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(descriptor.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
}

class MonitorFolderTest : public ::testing::Test {
 protected:
  MonitorFolderTest() { folder.create(); }
  // Held open until the test ends.
  const BoundSocket& bind(int node) { return open.emplace_back(folder.bindNode(node)); }

  testing::TempDir dir;
  MonitorFolder folder{dir / "monitor"};
  // bind() hands out references to these elements. A deque leaves them valid as it grows at the
  // end, while a vector would move its elements and leave them dangling.
  std::deque<BoundSocket> open;
};

TEST_F(MonitorFolderTest, OnlyTheDoorsUserMayEnterTheFolderOrUseTheSocket) {
  EXPECT_EQ(modeOf(folder.path()), 0700u);
  const BoundSocket& bound = bind(7);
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
  // Node 30 is not mistaken for one more door of node 3, although the names begin alike.
  EXPECT_EQ(bind(30).path.filename(), "node30.sock");
}

TEST_F(MonitorFolderTest, AStaleSocketIsReplacedAndAFileInTheWayIsLeftAlone) {
  leaveStaleSocket(folder.path() / "node4.sock");
  dir.write("monitor/node4.status", "node 4\ncaller GONE\n");
  EXPECT_EQ(probeSocket(folder.path() / "node4.sock"), SocketState::Stale);
  EXPECT_EQ(bind(4).path.filename(), "node4.sock");
  // The dead door's status goes when the node is bound again; otherwise the new door would be
  // listed with the old caller until it wrote its own.
  EXPECT_FALSE(dir.exists("monitor/node4.status"));
  EXPECT_EQ(probeSocket(folder.path() / "node4.sock"), SocketState::Live);

  dir.write("monitor/node5.sock", "not a socket");
  // A file that is no socket makes the name count as taken, so the door moves on to node5-2
  // instead of deleting it.
  EXPECT_EQ(bind(5).path.filename(), "node5-2.sock");
  EXPECT_EQ(dir.read("monitor/node5.sock"), "not a socket");
}

TEST_F(MonitorFolderTest, TheListingRemovesWhatDeadDoorsLeftAndNothingLive) {
  const BoundSocket& live = bind(1);
  dir.write("monitor/node1.status", "node 1\n");
  leaveStaleSocket(folder.path() / "node2.sock");
  dir.write("monitor/node2.status", "node 2\n");
  dir.write("monitor/node9.status", "node 9\n");  // its socket already gone
  dir.write("monitor/notes.txt", "the sysop's own");

  // Listing also clears up: a stale socket goes together with its status, and so does a status
  // without a socket. Files with other names are left alone.
  EXPECT_EQ(folder.liveSockets(), std::vector<std::filesystem::path>{live.path});
  EXPECT_TRUE(dir.exists("monitor/node1.sock"));
  EXPECT_TRUE(dir.exists("monitor/node1.status"));
  EXPECT_FALSE(dir.exists("monitor/node2.sock"));
  EXPECT_FALSE(dir.exists("monitor/node2.status"));
  EXPECT_FALSE(dir.exists("monitor/node9.status"));
  EXPECT_TRUE(dir.exists("monitor/notes.txt"));
  // Missing differs from Stale: there is no file any more, whereas a stale one is still there with
  // nobody listening.
  EXPECT_EQ(probeSocket(folder.path() / "node2.sock"), SocketState::Missing);
}

TEST_F(MonitorFolderTest, APathTooLongForASocketIsToldNotCut) {
  // 120 characters are fine for a folder's name, so create() succeeds. A Unix socket address holds
  // 108 bytes including the closing NUL, so only binding fails.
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
  // Only the last folder of the path is made; a missing parent is a failure.
  EXPECT_THROW(MonitorFolder(dir / "missing" / "deeper").create(), Failure);
}

TEST(MonitorFolderTrust, OnlyAFolderOfItsOwnUserThatNobodyElseMayWriteIsRelied) {
  struct Case {
    FolderFacts facts;
    unsigned user;
    FolderUser use;
    const char* distrust;  // a part of the reason; "" when relied on
  };
  // The facts are: is it a folder, its owner and its mode. Write permission for group or others is
  // what counts: 0755 only lets them read, 0730 lets the group write, and the sticky bit in 01777
  // does not excuse it. Root as a door must own the folder itself, while root as a monitor may
  // rely on any user's.
  const Case cases[] = {
      {{true, 1000, 0700}, 1000, FolderUser::Door, ""},
      {{true, 1000, 0755}, 1000, FolderUser::Door, ""},
      {{true, 1000, 0777}, 1000, FolderUser::Door, "others may write in it (mode 0777)"},
      {{true, 1000, 0730}, 1000, FolderUser::Door, "others may write in it (mode 0730)"},
      {{true, 1000, 01777}, 1000, FolderUser::Door, "others may write in it (mode 1777)"},
      {{true, 65534, 0700}, 1000, FolderUser::Door, "it belongs to nobody (uid 65534), not to this door's user"},
      {{true, 0, 0700}, 1000, FolderUser::Door, "it belongs to root (uid 0)"},
      {{true, 1000, 0700}, 0, FolderUser::Door, "it belongs to"},
      {{false, 1000, 0700}, 1000, FolderUser::Door, "it is not a folder"},
      // A monitor relies on its own user's folder and root's; root on any user's.
      {{true, 1000, 0700}, 0, FolderUser::Monitor, ""},
      {{true, 0, 0755}, 1000, FolderUser::Monitor, ""},
      {{true, 65534, 0700}, 1000, FolderUser::Monitor, "neither to you"},
      {{true, 1000, 0777}, 0, FolderUser::Monitor, "others may write in it"},
  };
  for (const Case& c : cases) {
    const std::string distrust = distrustOf(c.facts, c.user, c.use);
    // An empty reason asks for exact equality, since find("") would succeed on every answer.
    if (*c.distrust == '\0')
      EXPECT_EQ(distrust, "") << c.facts.owner << " " << std::oct << c.facts.mode;
    else
      EXPECT_NE(distrust.find(c.distrust), std::string::npos) << distrust;
  }
}

TEST(MonitorFolderTrust, AFolderOthersMayWriteInIsRefusedAlsoThroughALink) {
  testing::TempDir dir;
  ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0700), 0);
  ASSERT_EQ(::chmod((dir / "shared").c_str(), 0777), 0);
  ASSERT_EQ(::symlink((dir / "shared").c_str(), (dir / "monitor").c_str()), 0);
  for (const char* name : {"shared", "monitor"}) {
    try {
      MonitorFolder(dir / name).create();
      FAIL() << name << " relied on";
    } catch (const Failure& failure) {
      EXPECT_NE(failure.detail.find("others may write in it (mode 0777)"), std::string::npos) << failure.detail;
      // Through the link, too, the message names the folder it leads to, which is the one whose
      // mode has to be changed.
      EXPECT_NE(failure.detail.find((dir / "shared").string()), std::string::npos) << failure.detail;
    }
    // Binding and listing check the folder themselves and do not depend on an earlier create().
    EXPECT_THROW(MonitorFolder(dir / name).bindNode(1), Failure);
    EXPECT_THROW(MonitorFolder(dir / name, FolderUser::Monitor).liveSockets(), Failure);
  }
  EXPECT_FALSE(dir.exists("shared/node1.sock"));

  // A link to a folder of the door's own is followed.
  ASSERT_EQ(::chmod((dir / "shared").c_str(), 0700), 0);
  MonitorFolder linked(dir / "monitor");
  linked.create();
  const BoundSocket bound = linked.bindNode(1);
  EXPECT_EQ(probeSocket(dir / "shared" / "node1.sock"), SocketState::Live);
}

TEST(MonitorFolderTrust, NoFolderIsToldWithThePathLookedAt) {
  testing::TempDir dir;
  try {
    MonitorFolder(dir / "monitor", FolderUser::Monitor).liveSockets();
    FAIL() << "listed";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, code::pathNotFound);
    // The whole text is compared, so the path in it must be the one asked for.
    EXPECT_EQ(failure.detail, "no monitor folder " + (dir / "monitor").string() + ": no door offers a node there");
  }
}

TEST(NodeStatusFile, APlantedLinkIsNeverFollowedWhenWritingOrReading) {
  testing::TempDir dir;
  dir.write("victim", "root's own");
  // The link sits on the name under which a new status is first written. Opening it without care
  // would overwrite the victim.
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "node1.status.new").c_str()), 0);
  const MonitorFolder folder(dir.path());
  folder.writeStatus(dir / "node1.sock", NodeStatus{1, "ANN", 30, "main menu", "/bbs", 7, 1, 2});
  EXPECT_EQ(dir.read("victim"), "root's own");
  EXPECT_EQ(folder.readStatus(dir / "node1.sock")->callerName, "ANN");
  EXPECT_FALSE(dir.exists("node1.status.new"));

  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "node2.status").c_str()), 0);
  EXPECT_FALSE(folder.readStatus(dir / "node2.sock"));
  // Opening a FIFO for reading normally blocks until a writer comes, which would hang the whole
  // listing.
  ASSERT_EQ(::mkfifo((dir / "node3.status").c_str(), 0600), 0);
  EXPECT_FALSE(folder.readStatus(dir / "node3.sock"));  // read without waiting for a writer
}

TEST(NodeStatusFile, NoControlCharacterOrBrokenUtf8ComesBack) {
  struct Case {
    const char* written;
    const char* read;
  };
  // A control character becomes one question mark, also when it takes two bytes as UTF-8 (C2 9B).
  // Bytes that can't form a character get one each, so the surrogate ED A0 80 gives three, while
  // the cut-off E2 99 gives a single one. The literal with 9B is split because a hex escape would
  // swallow the 2 that follows.
  const Case cases[] = {
      {"\x1b]2;PWNED\x07\x1b[2J", "?]2;PWNED??[2J"},
      {"J\xc3\xa9R\xc3\x96ME \xe2\x99\xaa", "J\xc3\xa9R\xc3\x96ME \xe2\x99\xaa"},  // JéRÖME ♪
      {"\x9b"
       "2J \xc2\x9b"
       "2J \x7f",
       "?2J ?2J ?"},                                   // C1 raw and as UTF-8, DEL
      {"\xc0\xaf \xed\xa0\x80 \xe2\x99", "?? ??? ?"},  // overlong, surrogate, cut off
  };
  for (const Case& c : cases) {
    // The text goes straight to the parser and not through writeStatus(), so reading has to clean
    // the values even if the writer did not.
    const std::optional<NodeStatus> status = parseNodeStatus(
        std::string("node 1\ncaller ") + c.written + "\nactivity " + c.written + "\nfolder " + c.written + "\n");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->callerName, c.read) << c.written;
    EXPECT_EQ(status->activity, c.read) << c.written;
    EXPECT_EQ(status->folder, c.read) << c.written;
  }
}

TEST(NodeStatusFile, ReadsBackWhatWasWrittenAndNoValueBreaksALine) {
  testing::TempDir dir;
  // A line break inside a value would begin a new line of the file, and the rest of the name could
  // pass for another field. Both \n and \r come back as spaces.
  NodeStatus status{12, "JOHN\nDOE", 55, "browsing record 7\r", "/bbs/doors/vinylorn", 4242, 1700000000, 1700000300};
  MonitorFolder(dir.path()).writeStatus(dir / "node12.sock", status);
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
  // Only a readable node line is required. A value that is no number leaves its field at 0, and a
  // key without a value does no harm to the rest.
  const std::optional<NodeStatus> partial = parseNodeStatus("node 3\nminutes-left lots\npid\n");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->node, 3);
  EXPECT_EQ(partial->minutesLeft, 0);
}

}  // namespace
}  // namespace vinylorn
