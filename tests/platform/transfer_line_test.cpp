/*
 * Drives the two kinds of TransferLine over real sockets and pipes, in one thread. The telnet
 * relay stands between caller and program: bytes pass through pipes and a TelnetCodec, and move
 * only while wait or finish runs, so the tests call wait themselves. The direct line gives the
 * program the socket itself and merely watches it. Both report a lost caller in two ways, through
 * callerGone and through the function in LineWatch, and both give up on a caller who takes nothing
 * for the stall time.
 */
#include "platform/transfer_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace vinylorn {
namespace {

using namespace std::string_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr char IAC = '\xFF', DO = '\xFD', WILL = '\xFB', WONT = '\xFC';
constexpr char BINARY = 0, TTYPE = 24;

std::string cmd(char verb, char option) { return {IAC, verb, option}; }

// Owns one descriptor. Moving leaves -1 behind, so it is closed exactly once, and a copy is
// impossible. After reset the object may be reset again or destroyed without closing a number that
// has since been reused.
struct Descriptor {
  int fd = -1;
  explicit Descriptor(int value = -1) : fd(value) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  ~Descriptor() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

// Everything readable on a descriptor within the time, up to count bytes.
std::string readUpTo(int descriptor, std::size_t count, const std::function<void()>& meanwhile = {},
                     std::chrono::milliseconds within = std::chrono::seconds(2)) {
  std::string got;
  const auto deadline = SteadyClock::now() + within;
  while (got.size() < count && SteadyClock::now() < deadline) {
    // Runs before each poll, which lets a single thread push the relay along while it waits for
    // the relay's output.
    if (meanwhile) meanwhile();
    pollfd ready{descriptor, POLLIN, 0};
    // A slice of 20 ms without data only goes round again; the deadline ends the wait. End of file
    // or a read error ends it early with what has arrived.
    if (poll(&ready, 1, 20) <= 0) continue;
    char buffer[4096];
    // Never takes more than was asked for, so surplus bytes stay in the descriptor for a later
    // check.
    const ssize_t n = ::read(descriptor, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Expects one write to take it all, which suits the short texts used here. A failed ASSERT leaves
// only this helper, not the test that called it.
void writeAll(int descriptor, std::string_view bytes) {
  ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A telnet relay on a socket pair, with the test as both the caller (its
// end of the socket) and the program (copies of the program's pipe ends).
struct Relay {
  // Members are destroyed in reverse order, so line goes first, while the codec and the
  // descriptors it was given still exist.
  Descriptor door, caller, programInput, programOutput;
  TelnetCodec codec;
  bool lost = false;
  std::unique_ptr<TransferLine> line;

  explicit Relay(bool binary, int stallSeconds = 60) {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    door.fd = ends[0];
    caller.fd = ends[1];
    if (binary) {
      std::string ignored;
      // Both directions are made binary before the relay exists, and the codec's replies are
      // thrown away, so they do not turn up ahead of the bytes a test expects.
      codec.receive(cmd(DO, BINARY) + cmd(WILL, BINARY), ignored);
      codec.takeOutput();
    }
    // The callback holds this, so a Relay has to stay where it was built.
    line = makeTelnetRelay(door.fd, codec, LineWatch{stallSeconds, [] { return false; }, [this] { lost = true; }});
    const ChildStreams streams = line->streams();
    // The copies stand for those a real child would hold. They must be made before programStarted,
    // after which the door's own copies of the program's ends are closed.
    programInput.fd = dup(streams.input);
    programOutput.fd = dup(streams.output);
    line->programStarted();
  }
  // One round of at most 10 ms; -1 means there is no child's descriptor to watch as well.
  void relay() { line->wait(-1, 10); }
  std::string toCaller(std::size_t count, std::chrono::milliseconds within = std::chrono::seconds(2)) {
    return readUpTo(caller.fd, count, [this] { relay(); }, within);
  }
  std::string toProgram(std::size_t count) {
    return readUpTo(programInput.fd, count, [this] { relay(); });
  }
};

TEST(TelnetRelay, TheProgramsBytesReachTheCallerEscapedAsTheBinaryModeSays) {
  // The same eight program bytes give nine in binary mode, where only the 255 is doubled, and ten
  // in NVT, where the bare CR also gets a NUL. The CR of CR LF is left alone in both.
  const struct {
    bool binary;
    std::string sent;
  } cases[] = {
      {true, "a\xFF\xFF" "b\rc\r\n\x18"s},
      {false, "a\xFF\xFF" "b\r\0c\r\n\x18"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binary ? "binary" : "NVT");
    Relay relay(c.binary);
    writeAll(relay.programOutput.fd, "a\xFF" "b\rc\r\n\x18");
    EXPECT_EQ(relay.toCaller(c.sent.size()), c.sent);
    // Nothing may follow the expected bytes, such as a second copy or a stray reply.
    EXPECT_EQ(relay.toCaller(1, std::chrono::milliseconds(100)), "");
    EXPECT_FALSE(relay.line->callerGone());
  }
}

TEST(TelnetRelay, TheCallersBytesReachTheProgramWithoutTelnetAndAnswersGoBack) {
  Relay relay(true);
  // Six bytes are left for the program: x, 255, y, CR, NUL, z. The request in the middle is taken
  // out and its refusal goes back to the caller.
  writeAll(relay.caller.fd, "x"s + IAC + IAC + "y" + cmd(DO, TTYPE) + "\r\0z"s);
  EXPECT_EQ(relay.toProgram(6), "x\xFFy\r\0z"s);
  EXPECT_EQ(relay.toCaller(3), cmd(WONT, TTYPE));
}

TEST(TelnetRelay, WhatTheProgramSentLastStillGoesOutAfterItEnds) {
  Relay relay(true);
  writeAll(relay.programOutput.fd, "**\x18" "B0800000000022d\r\x8a" "OO");
  // Closing the last writing end puts an end of file behind the bytes still in the pipe. No wait
  // runs here, so finish alone has to carry them out.
  relay.programOutput.reset();
  relay.line->finish();
  EXPECT_EQ(readUpTo(relay.caller.fd, 22), "**\x18" "B0800000000022d\r\x8a" "OO");
}

TEST(TelnetRelay, AProgramThatNoLongerReadsGetsNothingAndTheCallerStays) {
  signal(SIGPIPE, SIG_IGN);  // as the door has it
  Relay relay(true);
  // The relay's pipe now has no reader, so a write to it fails with EPIPE; were SIGPIPE not
  // ignored, it would kill the test process.
  relay.programInput.reset();
  writeAll(relay.caller.fd, std::string(4000, 'k'));
  for (int i = 0; i < 20; ++i) relay.relay();
  EXPECT_FALSE(relay.line->callerGone());
  EXPECT_FALSE(relay.lost);
  signal(SIGPIPE, SIG_DFL);
}

TEST(TelnetRelay, ACallerWhoHangsUpIsGoneAndThePortHearsOfIt) {
  Relay relay(true);
  relay.caller.reset();
  relay.relay();
  EXPECT_TRUE(relay.line->callerGone());
  EXPECT_TRUE(relay.lost);
}

// A caller who takes nothing while the program has more to send is gone
// after the stall bound; the program's pipe fills meanwhile instead of the
// door's memory.
TEST(TelnetRelay, OutputTheCallerDoesNotTakeEndsAtTheStallBound) {
  Relay relay(true, 1);
  // When the pipe is full a blocking write would stop the only thread, and with it the relay that
  // should notice the stall.
  fcntl(relay.programOutput.fd, F_SETFL, O_NONBLOCK);
  const std::string chunk(4096, 'y');
  bool gone = false;
  std::size_t written = 0;
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  while (!gone && SteadyClock::now() < deadline) {
    const ssize_t n = ::write(relay.programOutput.fd, chunk.data(), chunk.size());
    if (n > 0) written += static_cast<std::size_t>(n);
    relay.relay();
    gone = relay.line->callerGone();
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(relay.lost);
  // With a relay that stops reading, the program can place only what the pipe, the socket and a
  // bounded store hold.
  EXPECT_LT(written, 4u * 1024 * 1024) << "the relay kept reading what it could not send";
}

// A loopback TCP connection with small buffers: (the door's end, the caller's).
std::pair<Descriptor, Descriptor> tcpPair() {
  Descriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at 0, so the kernel picks a free one and getsockname reads it back for the
  // connect.
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(listener.fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(listen(listener.fd, 1), 0);
  EXPECT_EQ(getsockname(listener.fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  Descriptor caller(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int small = 4096;
  // Set before connect, because the window is negotiated as the connection opens. Small buffers
  // fill quickly, so a stall shows within the test's time.
  setsockopt(caller.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  EXPECT_EQ(connect(caller.fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  Descriptor door(accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC));
  setsockopt(door.fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  return {std::move(door), std::move(caller)};
}

TEST(DirectLine, TheProgramHasTheLineAndTheDoorSeesTheCallerHangUp) {
  auto [door, caller] = tcpPair();
  bool lost = false;
  auto line = makeDirectLine(door.fd, door.fd, LineWatch{60, [] { return false; }, [&] { lost = true; }});
  const ChildStreams streams = line->streams();
  EXPECT_EQ(streams.input, door.fd);
  EXPECT_EQ(streams.output, door.fd);
  EXPECT_EQ(streams.error, ChildStreams::discarded);
  writeAll(caller.fd, "C");  // what the caller sends is the program's: the line reads none of it
  line->wait(-1, 10);
  EXPECT_FALSE(line->callerGone());
  char c = 0;
  // The byte is still in the socket, which proves that watching the line did not consume it.
  EXPECT_EQ(recv(door.fd, &c, 1, MSG_DONTWAIT), 1);
  caller.reset();
  line->wait(-1, 1000);
  EXPECT_TRUE(line->callerGone());
  EXPECT_TRUE(lost);
}

TEST(DirectLine, ACarrierTheLineReportsLostEndsTheTransfer) {
  auto [door, caller] = tcpPair();
  bool dropped = false;
  auto line = makeDirectLine(door.fd, door.fd, LineWatch{60, [&] { return dropped; }, [] {}});
  EXPECT_FALSE(line->callerGone());
  // No wait comes between the two checks, so callerGone has to ask the carrier function afresh.
  dropped = true;
  EXPECT_TRUE(line->callerGone());
}

TEST(DirectLine, ATcpCallerWhoAcknowledgesNothingEndsAtTheStallBound) {
  auto [door, caller] = tcpPair();
  bool lost = false;
  auto line = makeDirectLine(door.fd, door.fd, LineWatch{1, [] { return false; }, [&] { lost = true; }});
  const std::string chunk(4096, 'y');
  const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
  bool gone = false;
  while (!gone && SteadyClock::now() < deadline) {
    // Must not block once the buffer is full, or the loop would never reach the check for the
    // stall.
    send(door.fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);  // the program, writing on
    line->wait(-1, 50);
    gone = line->callerGone();
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(lost);
}

TEST(DirectLine, ATcpCallerWhoReadsIsNoStalledCaller) {
  auto [door, caller] = tcpPair();
  auto line = makeDirectLine(door.fd, door.fd, LineWatch{1, [] { return false; }, [] {}});
  const std::string chunk(4096, 'y');
  // Two and a half times the stall bound. The caller takes at most 1024 bytes a round against the
  // 4096 offered, so output backs up, yet steady progress must keep it from counting as stalled.
  const auto until = SteadyClock::now() + std::chrono::milliseconds(2500);
  bool gone = false;
  while (!gone && SteadyClock::now() < until) {
    send(door.fd, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    char buffer[1024];
    recv(caller.fd, buffer, sizeof buffer, MSG_DONTWAIT);  // slowly, a little at a time
    line->wait(-1, 50);
    gone = line->callerGone();
  }
  EXPECT_FALSE(gone);
}

}  // namespace
}  // namespace vinylorn
