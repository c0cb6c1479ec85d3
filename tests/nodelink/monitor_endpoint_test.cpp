/*
 * Drives a real monitor endpoint from both sides in one thread: the fixture plays the door, and
 * Monitor objects connect to the node's socket as sysops. The endpoint does its work inside the
 * calls made to it, so a test acts on one side, lets the door make a pass and then looks at the
 * other side. Two fake clocks are kept apart: the wall clock stamps the status file, while the
 * monotonic one measures frames and stalls. What outsiders see, such as socket names, file modes
 * and the status file, is read back from disk.
 */
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "nodelink/monitor_endpoint.h"
#include "nodelink/monitor_protocol.h"
#include "platform/local_screen.h"
#include "testkit/temp_dir.h"
#include "tests/support/fakes.h"
#include "tests/support/monitor_wire.h"

namespace vinylorn {
namespace {

using namespace std::string_literals;

// vinylorn-monitor's end of the socket, reduced to what the tests look at.
class Monitor {
 public:
  // Connecting succeeds as soon as the kernel has queued the connection. The door has not taken it
  // in yet, so no screen arrives before its next pass.
  explicit Monitor(const std::filesystem::path& socket) : descriptor_(connectToNode(socket)) {}
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void send(wire::MessageType type, std::string_view payload) {
    const std::string message = wire::encodeMessage(type, payload);
    ASSERT_EQ(::send(descriptor_.get(), message.data(), message.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(message.size()));
  }
  void press(std::string_view key) { send(wire::MessageType::Key, key); }
  // Goes around the encoding, for bytes that are no message at all or for many messages in a
  // single send.
  void sendRaw(std::string_view bytes) {
    ASSERT_EQ(::send(descriptor_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // Everything the door has sent by now; closed becomes true at end of file.
  std::vector<wire::Message> take() { return testing::receiveMessages(descriptor_.get(), reader_, closed); }
  // The last screen among what has come.
  std::optional<LocalScreen::Cells> lastScreen() {
    // Stays empty when no screen has come. take() uses up what it reads, so a second call sees
    // only what was sent since the first, and messages of other types are lost to the test.
    std::optional<LocalScreen::Cells> cells;
    for (const auto& message : take()) {
      LocalScreen screen;
      if (message.type == wire::MessageType::Screen && wire::decodeScreen(message.payload, screen))
        cells = screen.cells();
    }
    return cells;
  }
  void close() { descriptor_ = FileDescriptor(); }

  // Brought up to date only by take(), so a test has to call that, directly or through
  // lastScreen(), before looking here.
  bool closed = false;

 private:
  FileDescriptor descriptor_;
  // Kept for the whole connection, since a message may arrive split over two takes.
  wire::MessageReader reader_;
};

bool readable(int descriptor) {
  // With a timeout of zero, poll() reports the state at this moment and never waits.
  pollfd ready{descriptor, POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

class MonitorEndpointTest : public ::testing::Test {
 protected:
  MonitorEndpointTest() {
    status.node = 7;
    status.callerName = "JOHN DOE";
    status.minutesLeft = 55;
    status.activity = "main menu";
    // The endpoint is open before any test body starts, so the socket and the first status file
    // already exist there.
    EXPECT_EQ(endpoint->open(status).problem, "");
    screen.write("Welcome, JOHN DOE");
  }

  // What the door does in every wait: the screen out, the keys in.
  void doorPass() {
    // true forces the screen out whatever the frame rate says, so a pass needs no movement of the
    // clock.
    endpoint->show(screen, true);
    while (auto key = endpoint->readKey()) keys.push_back(*key);
  }
  void changeScreen(int count) {
    for (int i = 0; i < count; ++i) {
      // The counter in the top left corner makes each screen differ from the one before, so none
      // can be skipped as unchanged. Keys are not read here, unlike in doorPass().
      screen.write("\x1b[1;1H" + std::to_string(i));
      endpoint->show(screen, true);
    }
  }

  testing::TempDir dir;
  testing::FakeClock wallClock;
  testing::FakeMonotonicClock clock;
  // Declared after the folder and the clocks it is given, so it is destroyed before them and can
  // still remove its files.
  std::unique_ptr<MonitorEndpoint> endpoint = makeMonitorEndpoint({dir / "monitor", 60}, wallClock, clock);
  std::filesystem::path socket = dir / "monitor" / "node7.sock";
  NodeStatus status;
  LocalScreen screen;
  std::vector<MonitorKey> keys;
};

TEST_F(MonitorEndpointTest, TheNodeIsOfferedWhileTheDoorRunsAndGoneAfter) {
  EXPECT_EQ(probeSocket(socket), SocketState::Live);
  struct stat state {};
  ASSERT_EQ(::stat(socket.c_str(), &state), 0);
  EXPECT_EQ(state.st_mode & 0777, 0600u);
  const std::optional<NodeStatus> written = parseNodeStatus(dir.read("monitor/node7.status"));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->callerName, "JOHN DOE");
  EXPECT_EQ(written->activity, "main menu");
  // The door runs inside the test, so the process named in the status is this one.
  EXPECT_EQ(written->pid, ::getpid());

  // Destroying the endpoint is all it takes to withdraw the node: socket and status file go with
  // it.
  endpoint.reset();
  EXPECT_FALSE(dir.exists("monitor/node7.sock"));
  EXPECT_FALSE(dir.exists("monitor/node7.status"));
}

TEST_F(MonitorEndpointTest, TheStatusIsStampedWithTheDoorsClock) {
  const long long opened = wallClock.secondsSinceEpoch();
  const std::optional<NodeStatus> first = parseNodeStatus(dir.read("monitor/node7.status"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->startedAt, opened);
  EXPECT_EQ(first->writtenAt, opened);

  // Ninety seconds later only writtenAt may move. startedAt keeps the time of open(), although the
  // test never sets either field.
  wallClock.advance(90);
  status.activity = "searching";
  endpoint->publish(status);
  const std::optional<NodeStatus> later = parseNodeStatus(dir.read("monitor/node7.status"));
  ASSERT_TRUE(later);
  EXPECT_EQ(later->startedAt, opened);
  EXPECT_EQ(later->writtenAt, opened + 90);
}

TEST_F(MonitorEndpointTest, ASecondDoorOfTheNodeIsToldWhoHasItAndHowItIsNamed) {
  std::unique_ptr<MonitorEndpoint> second = makeMonitorEndpoint({dir / "monitor", 60}, wallClock, clock);
  const MonitorOpening opening = second->open(status);
  // A taken name is news and not a failure: problem stays empty, and the second door is offered
  // under node7-2.
  EXPECT_EQ(opening.problem, "");
  EXPECT_EQ(opening.taken, "node 7 is taken by another door (pid " + std::to_string(::getpid()) +
                               ", caller JOHN DOE); this door is node 7-2 (" +
                               (dir / "monitor" / "node7-2.sock").string() + ")");
  EXPECT_EQ(probeSocket(dir / "monitor" / "node7-2.sock"), SocketState::Live);
}

TEST_F(MonitorEndpointTest, AFolderOthersMayWriteInIsRefusedAsSuch) {
  ASSERT_EQ(::mkdir((dir / "shared").c_str(), 0700), 0);
  // A separate chmod(), because the umask takes bits away from the mode given to mkdir().
  ASSERT_EQ(::chmod((dir / "shared").c_str(), 0777), 0);
  const MonitorOpening opening = makeMonitorEndpoint({dir / "shared", 60}, wallClock, clock)->open(status);
  EXPECT_TRUE(opening.distrusted);
  EXPECT_NE(opening.problem.find("others may write in it"), std::string::npos) << opening.problem;
  // The refusal comes before anything is created, so neither a socket nor a status file is left
  // behind.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "shared"));
}

TEST_F(MonitorEndpointTest, TheStatusFileIsWrittenOnlyWhenSomethingInItChanged) {
  struct stat before {};
  ::stat((dir / "monitor/node7.status").c_str(), &before);
  endpoint->publish(status);
  struct stat same {};
  ::stat((dir / "monitor/node7.status").c_str(), &same);
  // A rewritten status arrives as a new file put in place of the old one, which would change the
  // inode number. The same number means nothing was written.
  EXPECT_EQ(same.st_ino, before.st_ino);

  status.activity = "browsing record 3";
  endpoint->publish(status);
  EXPECT_EQ(parseNodeStatus(dir.read("monitor/node7.status"))->activity, "browsing record 3");
}

TEST_F(MonitorEndpointTest, EachAttachedMonitorSeesTheScreenAndItsKeysComeBackAsItsOwn) {
  Monitor first(socket);
  Monitor second(socket);
  doorPass();
  EXPECT_EQ(first.lastScreen(), screen.cells());
  EXPECT_EQ(second.lastScreen(), screen.cells());

  first.press("\0H"s);
  second.press("x");
  first.press("\r");
  doorPass();
  // Only the total is fixed across the two monitors. The order is checked for each one on its own,
  // as nothing promises which of them is read first.
  ASSERT_EQ(keys.size(), 3u);
  const int firstId = keys[0].monitor;
  // A key that came through a monitor never carries the number 0.
  EXPECT_NE(firstId, 0);
  std::vector<std::string> ofFirst;
  for (const auto& key : keys)
    if (key.monitor == firstId) ofFirst.push_back(key.key);
  EXPECT_EQ(ofFirst, (std::vector<std::string>{"\0H"s, "\r"}));

  changeScreen(1);
  EXPECT_EQ(first.lastScreen(), screen.cells());
  EXPECT_EQ(second.lastScreen(), screen.cells());
}

// A wait that found the endpoint with nothing to read spares the door its
// looks while it is busy after it: screens still go out at once, and what a
// monitor sends then is read at the next wait, or a frame's time later.
TEST_F(MonitorEndpointTest, AfterAQuietWaitScreensGoOutAtOnceAndKeysByTheNextWaitOrFrame) {
  Monitor sysop(socket);
  doorPass();
  sysop.take();

  // false says that the wait found nothing to read at the endpoint. The endpoint may then leave
  // its sockets unread for a while, but must not delay screens.
  endpoint->waitEnded(false);
  changeScreen(1);
  EXPECT_EQ(sysop.lastScreen(), screen.cells());

  endpoint->waitEnded(false);
  sysop.press("a");
  // true says that the wait did find something, so the next pass reads the key without the clock
  // having moved.
  endpoint->waitEnded(true);
  doorPass();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].key, "a");

  endpoint->waitEnded(false);
  sysop.press("b");
  // Here no further wait reports anything. A frame's time going by is enough for the endpoint to
  // look at its sockets again.
  clock.advance(consoleFrameInterval);
  doorPass();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[1].key, "b");

  endpoint->waitEnded(false);
  // A new connection is found in the same way as a key: a frame later, without a wait announcing
  // it.
  Monitor late(socket);
  clock.advance(consoleFrameInterval);
  doorPass();
  EXPECT_EQ(late.lastScreen(), screen.cells());
}

// While no monitor watches, screens are not sent anywhere; the next monitor
// to attach gets the screen as it is then.
TEST_F(MonitorEndpointTest, AMonitorAttachingAfterOthersWentSeesTheScreenAsItIsNow) {
  {
    Monitor first(socket);
    doorPass();
    EXPECT_EQ(first.lastScreen(), screen.cells());
  }
  // This pass lets the endpoint notice that the first monitor has gone, before the screens change
  // with nobody watching.
  doorPass();
  changeScreen(3);
  Monitor next(socket);
  // Connected, but not yet taken in by the door, so none of the three screens reaches it.
  EXPECT_EQ(next.lastScreen(), std::nullopt);
  doorPass();
  EXPECT_EQ(next.lastScreen(), screen.cells());
}

TEST_F(MonitorEndpointTest, WhatIsNoSysopKeyDropsTheMonitorAndReachesNothing) {
  struct Case {
    const char* what;
    wire::MessageType type;
    std::string payload;
  };
  const Case cases[] = {
      {"three bytes as a key", wire::MessageType::Key, "\0Hx"s},
      {"a lone NUL", wire::MessageType::Key, "\0"s},
      {"a screen from a monitor", wire::MessageType::Screen, "x"},
      {"a shell request from a monitor", wire::MessageType::Shell, "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Monitor monitor(socket);
    doorPass();
    monitor.take();
    monitor.send(c.type, c.payload);
    // A valid key right behind the bad message. It has to be lost with the connection, or a
    // monitor could go on typing after breaking the protocol.
    monitor.press("\0B"s);  // F8, behind it
    keys.clear();
    doorPass();
    EXPECT_TRUE(keys.empty());
    monitor.take();
    EXPECT_TRUE(monitor.closed);
  }
  // One monitor sends garbage while another types in the same pass; dropping the first must not
  // cost the second its key.
  Monitor garbled(socket);
  garbled.sendRaw("Zero, a stream of no messages");
  Monitor sysop(socket);
  sysop.press("a");
  keys.clear();
  doorPass();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].key, "a");
  garbled.take();
  EXPECT_TRUE(garbled.closed);
}

TEST_F(MonitorEndpointTest, AMonitorThatStopsReadingGetsOnlyTheNewestScreenThenIsDroppedAtTheStallBound) {
  Monitor slow(socket);
  doorPass();
  // The monitor reads nothing meanwhile, so its socket fills up. From then on a newer screen
  // replaces the one held back.
  changeScreen(500);
  const std::vector<wire::Message> caughtUp = slow.take();
  EXPECT_LT(caughtUp.size(), 500u);  // held back, not queued
  // The take above made room, so this pass can send the newest screen.
  doorPass();
  const std::optional<LocalScreen::Cells> newest = slow.lastScreen();
  ASSERT_TRUE(newest);
  EXPECT_EQ(*newest, screen.cells());
  EXPECT_FALSE(slow.closed);

  changeScreen(500);
  // 59 seconds lie within the bound of 60, and the next 2 make 61. The screen shown in between
  // must not start the count again, or the monitor would never be dropped.
  clock.advance(std::chrono::seconds(59));
  changeScreen(1);
  clock.advance(std::chrono::seconds(2));
  changeScreen(1);
  slow.take();
  EXPECT_TRUE(slow.closed);
}

// A door that sleeps until something is due asks when that is.
TEST_F(MonitorEndpointTest, AWaitIsToldWhenAMonitorThatTakesNothingReachesTheStallBound) {
  Monitor slow(socket);
  doorPass();
  EXPECT_FALSE(endpoint->secondsUntilStallBound());  // nothing held back
  changeScreen(500);
  ASSERT_TRUE(endpoint->secondsUntilStallBound());
  // One more than the bound of 60, so a door that sleeps this long wakes up past the bound and not
  // just short of it.
  EXPECT_EQ(*endpoint->secondsUntilStallBound(), 61);
  clock.advance(std::chrono::seconds(59));
  EXPECT_EQ(*endpoint->secondsUntilStallBound(), 2);
  clock.advance(std::chrono::seconds(2));
  // 61 seconds have gone by and nothing would be left, yet the answer stays at 1. Asking does not
  // drop the monitor; the next show() does.
  EXPECT_EQ(*endpoint->secondsUntilStallBound(), 1);
  changeScreen(1);
  slow.take();
  EXPECT_TRUE(slow.closed);
  EXPECT_FALSE(endpoint->secondsUntilStallBound());
}

TEST_F(MonitorEndpointTest, ScreensGoOutAtTheConsolesFrameRateUnlessForced) {
  Monitor sysop(socket);
  doorPass();
  EXPECT_EQ(sysop.lastScreen(), screen.cells());
  screen.write("\x1b[1;1HChanged");
  // Not forced and still within the frame of the last screen, so the change is held until a
  // frame's time has passed.
  endpoint->show(screen, false);
  EXPECT_TRUE(sysop.take().empty());
  clock.advance(consoleFrameInterval);
  endpoint->show(screen, false);
  EXPECT_EQ(sysop.lastScreen(), screen.cells());
}

TEST_F(MonitorEndpointTest, AMonitorThatVanishesChangesNothing) {
  {
    Monitor gone(socket);
    doorPass();
    gone.press("\0H"s);
  }
  changeScreen(50);  // a closed peer is no SIGPIPE for the door
  doorPass();
  Monitor next(socket);
  doorPass();
  EXPECT_EQ(next.lastScreen(), screen.cells());
}

TEST_F(MonitorEndpointTest, TheShellRunsOnTheMonitorUntilItEndsOrTheMonitorGoes) {
  Monitor sysop(socket);
  sysop.press("\0?"s);  // F5
  doorPass();
  ASSERT_EQ(keys.size(), 1u);
  sysop.take();
  // The key just read tells which monitor asked; its number is what ties the shell to that
  // connection.
  ASSERT_TRUE(endpoint->startShell(keys[0].monitor, "/bbs/doors/vinylorn"));
  const std::vector<wire::Message> asked = sysop.take();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].type, wire::MessageType::Shell);
  EXPECT_EQ(asked[0].payload, "/bbs/doors/vinylorn");
  EXPECT_TRUE(endpoint->shellRunning(keys[0].monitor));

  changeScreen(3);  // nothing for a monitor whose terminal the shell has
  EXPECT_TRUE(sysop.take().empty());
  // Ten times the stall bound. A monitor busy with a shell takes no screens and must not count as
  // stalled.
  clock.advance(std::chrono::seconds(600));
  EXPECT_TRUE(endpoint->shellRunning(keys[0].monitor));

  sysop.send(wire::MessageType::ShellEnded, "");
  // No pass comes in between: shellRunning() itself reads the monitor's answer, and at the close
  // further down it notices the end of file too.
  EXPECT_FALSE(endpoint->shellRunning(keys[0].monitor));
  doorPass();
  EXPECT_EQ(sysop.lastScreen(), screen.cells());

  ASSERT_TRUE(endpoint->startShell(keys[0].monitor, "/"));
  sysop.close();
  EXPECT_FALSE(endpoint->shellRunning(keys[0].monitor));
  // The number of a monitor that has gone stays unusable; starting a shell on it is refused.
  EXPECT_FALSE(endpoint->startShell(keys[0].monitor, "/"));
}

TEST_F(MonitorEndpointTest, TheDoorWakesForKnocksAndKeysOnlyAndNeverForNothing) {
  const int wake = endpoint->pollDescriptor();
  ASSERT_GE(wake, 0);
  doorPass();
  EXPECT_FALSE(readable(wake));

  Monitor sysop(socket);
  EXPECT_TRUE(readable(wake));
  doorPass();
  // Taking in the connection clears the reason to wake. If the descriptor stayed readable, a
  // sleeping door would spin.
  EXPECT_FALSE(readable(wake));
  sysop.take();

  sysop.press("a");
  EXPECT_TRUE(readable(wake));
  doorPass();
  EXPECT_FALSE(readable(wake));

  // More keys than the door takes before reading them: the rest wait in the
  // socket, and the door is not woken for them until it reads keys again.
  std::string typed;
  for (int i = 0; i < 600; ++i) typed += wire::encodeMessage(wire::MessageType::Key, "b");
  sysop.sendRaw(typed);
  endpoint->show(screen, true);
  EXPECT_FALSE(readable(wake));
  keys.clear();
  doorPass();
  EXPECT_EQ(keys.size(), 600u);
}

TEST_F(MonitorEndpointTest, AnUnusableFolderIsToldAndNothingIsOffered) {
  // A plain file stands where the folder should be. That is a problem to report, but not a matter
  // of distrust.
  dir.write("plain", "x");
  std::unique_ptr<MonitorEndpoint> blocked = makeMonitorEndpoint({dir / "plain", 60}, wallClock, clock);
  const MonitorOpening opening = blocked->open(status);
  EXPECT_NE(opening.problem, "");
  EXPECT_FALSE(opening.distrusted);
  // poll() ignores a negative descriptor, so a door without an endpoint can wait in the same way
  // as one that has it.
  EXPECT_EQ(blocked->pollDescriptor(), -1);
  blocked->show(screen, true);
  EXPECT_FALSE(blocked->readKey());
}

// The first number is the connecting user, the second the door's own. Root may attach to anyone's
// door, but an ordinary user may not attach to root's.
TEST(MonitorPeers, OnlyTheDoorsOwnUserAndRootMayAttach) {
  EXPECT_TRUE(peerMayAttach(1000, 1000));
  EXPECT_TRUE(peerMayAttach(0, 1000));
  EXPECT_TRUE(peerMayAttach(0, 0));
  EXPECT_FALSE(peerMayAttach(65534, 1000));
  EXPECT_FALSE(peerMayAttach(1000, 0));
}

}  // namespace
}  // namespace vinylorn
