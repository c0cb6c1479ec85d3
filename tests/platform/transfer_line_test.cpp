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

#include "platform/file_descriptor.h"
#include "tests/support/fakes.h"

namespace vinylorn {
namespace {

using namespace std::string_literals;
using std::chrono::milliseconds;

constexpr char IAC = '\xFF', DO = '\xFD', WILL = '\xFB', WONT = '\xFC';
constexpr char BINARY = 0, TTYPE = 24;

std::string cmd(char verb, char option) { return {IAC, verb, option}; }

// Sockets pairs and pipes hand bytes over as they are written, so a round
// of the relay moves all that can move: a few rounds that bring nothing
// mean nothing more comes.
constexpr int quietRounds = 20;

// Everything readable on a descriptor, up to count bytes, with meanwhile
// run before each look.
std::string readUpTo(int descriptor, std::size_t count, const std::function<void()>& meanwhile = {}) {
  std::string got;
  for (int quiet = 0; got.size() < count && quiet < quietRounds;) {
    if (meanwhile) meanwhile();
    pollfd ready{descriptor, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) {
      ++quiet;
      continue;
    }
    quiet = 0;
    char buffer[4096];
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
  FileDescriptor door, caller, programInput, programOutput;
  testing::FakeMonotonicClock clock;
  TelnetCodec codec;
  bool lost = false;
  std::unique_ptr<TransferLine> line;

  explicit Relay(bool binary, int stallSeconds = 60) {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    door = FileDescriptor(ends[0]);
    caller = FileDescriptor(ends[1]);
    if (binary) {
      std::string ignored;
      codec.receive(cmd(DO, BINARY) + cmd(WILL, BINARY), ignored);
      codec.takeOutput();
    }
    line = makeTelnetRelay(door.get(), codec, LineWatch{stallSeconds, [] { return false; }, [this] { lost = true; }},
                           clock);
    const ChildStreams streams = line->streams();
    programInput = FileDescriptor(dup(streams.input));
    programOutput = FileDescriptor(dup(streams.output));
    line->programStarted();
  }
  void relay() { line->wait(-1, 0); }
  std::string toCaller(std::size_t count) {
    return readUpTo(caller.get(), count, [this] { relay(); });
  }
  std::string toProgram(std::size_t count) {
    return readUpTo(programInput.get(), count, [this] { relay(); });
  }
};

TEST(TelnetRelay, TheProgramsBytesReachTheCallerEscapedAsTheBinaryModeSays) {
  const struct {
    bool binary;
    std::string sent;
  } cases[] = {
      {true,
       "a\xFF\xFF"
       "b\rc\r\n\x18"s},
      {false,
       "a\xFF\xFF"
       "b\r\0c\r\n\x18"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.binary ? "binary" : "NVT");
    Relay relay(c.binary);
    writeAll(relay.programOutput.get(),
             "a\xFF"
             "b\rc\r\n\x18");
    EXPECT_EQ(relay.toCaller(c.sent.size()), c.sent);
    EXPECT_EQ(relay.toCaller(1), "");
    EXPECT_FALSE(relay.line->callerGone());
  }
}

TEST(TelnetRelay, TheCallersBytesReachTheProgramWithoutTelnetAndAnswersGoBack) {
  Relay relay(true);
  writeAll(relay.caller.get(), "x"s + IAC + IAC + "y" + cmd(DO, TTYPE) + "\r\0z"s);
  EXPECT_EQ(relay.toProgram(6), "x\xFFy\r\0z"s);
  EXPECT_EQ(relay.toCaller(3), cmd(WONT, TTYPE));
}

TEST(TelnetRelay, WhatTheProgramSentLastStillGoesOutAfterItEnds) {
  Relay relay(true);
  writeAll(relay.programOutput.get(),
           "**\x18"
           "B0800000000022d\r\x8a"
           "OO");
  relay.programOutput = FileDescriptor();
  relay.line->finish();
  EXPECT_EQ(readUpTo(relay.caller.get(), 22),
            "**\x18"
            "B0800000000022d\r\x8a"
            "OO");
}

TEST(TelnetRelay, AProgramThatNoLongerReadsGetsNothingAndTheCallerStays) {
  signal(SIGPIPE, SIG_IGN);  // as the door has it
  Relay relay(true);
  relay.programInput = FileDescriptor();
  writeAll(relay.caller.get(), std::string(4000, 'k'));
  for (int i = 0; i < 20; ++i) relay.relay();
  EXPECT_FALSE(relay.line->callerGone());
  EXPECT_FALSE(relay.lost);
  signal(SIGPIPE, SIG_DFL);
}

TEST(TelnetRelay, ACallerWhoHangsUpIsGoneAndThePortHearsOfIt) {
  Relay relay(true);
  relay.caller = FileDescriptor();
  relay.relay();
  EXPECT_TRUE(relay.line->callerGone());
  EXPECT_TRUE(relay.lost);
}

// A caller who takes nothing while the program has more to send is gone
// after the stall bound; the program's pipe fills meanwhile instead of the
// door's memory.
TEST(TelnetRelay, OutputTheCallerDoesNotTakeEndsAtTheStallBound) {
  Relay relay(true, 1);
  fcntl(relay.programOutput.get(), F_SETFL, O_NONBLOCK);
  const std::string chunk(4096, 'y');
  bool gone = false;
  std::size_t written = 0;
  for (int round = 0; !gone && round < 1000; ++round) {
    const ssize_t n = ::write(relay.programOutput.get(), chunk.data(), chunk.size());
    if (n > 0) written += static_cast<std::size_t>(n);
    relay.relay();
    relay.clock.advance(milliseconds(100));
    gone = relay.line->callerGone();
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(relay.lost);
  EXPECT_LT(written, 4u * 1024 * 1024) << "the relay kept reading what it could not send";
}

// A loopback TCP connection with small buffers: (the door's end, the caller's).
std::pair<FileDescriptor, FileDescriptor> tcpPair() {
  const FileDescriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  EXPECT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  EXPECT_EQ(listen(listener.get(), 1), 0);
  EXPECT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  FileDescriptor caller(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  int small = 4096;
  setsockopt(caller.get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  EXPECT_EQ(connect(caller.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
  FileDescriptor door(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  setsockopt(door.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  return {std::move(door), std::move(caller)};
}

TEST(DirectLine, TheProgramHasTheLineAndTheDoorSeesTheCallerHangUp) {
  auto [door, caller] = tcpPair();
  testing::FakeMonotonicClock clock;
  bool lost = false;
  auto line = makeDirectLine(door.get(), door.get(), LineWatch{60, [] { return false; }, [&] { lost = true; }}, clock);
  const ChildStreams streams = line->streams();
  EXPECT_EQ(streams.input, door.get());
  EXPECT_EQ(streams.output, door.get());
  EXPECT_EQ(streams.error, ChildStreams::discarded);
  writeAll(caller.get(), "C");  // what the caller sends is the program's: the line reads none of it
  line->wait(-1, 0);
  EXPECT_FALSE(line->callerGone());
  char c = 0;
  EXPECT_EQ(recv(door.get(), &c, 1, MSG_DONTWAIT), 1);
  caller = FileDescriptor();
  line->wait(-1, 1000);
  EXPECT_TRUE(line->callerGone());
  EXPECT_TRUE(lost);
}

TEST(DirectLine, ACarrierTheLineReportsLostEndsTheTransfer) {
  auto [door, caller] = tcpPair();
  testing::FakeMonotonicClock clock;
  bool dropped = false;
  auto line = makeDirectLine(door.get(), door.get(), LineWatch{60, [&] { return dropped; }, [] {}}, clock);
  EXPECT_FALSE(line->callerGone());
  dropped = true;
  EXPECT_TRUE(line->callerGone());
}

TEST(DirectLine, ATcpCallerWhoAcknowledgesNothingEndsAtTheStallBound) {
  auto [door, caller] = tcpPair();
  testing::FakeMonotonicClock clock;
  bool lost = false;
  auto line = makeDirectLine(door.get(), door.get(), LineWatch{1, [] { return false; }, [&] { lost = true; }}, clock);
  const std::string chunk(4096, 'y');
  bool gone = false;
  for (int round = 0; !gone && round < 1000; ++round) {
    send(door.get(), chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);  // the program, writing on
    line->wait(-1, 0);
    clock.advance(milliseconds(50));
    gone = line->callerGone();
  }
  EXPECT_TRUE(gone);
  EXPECT_TRUE(lost);
}

// The caller takes what reached it before each look, as a slow but live
// caller does: its acknowledgements keep the line from counting as stalled
// over more than twice the bound.
TEST(DirectLine, ATcpCallerWhoReadsIsNoStalledCaller) {
  auto [door, caller] = tcpPair();
  testing::FakeMonotonicClock clock;
  auto line = makeDirectLine(door.get(), door.get(), LineWatch{1, [] { return false; }, [] {}}, clock);
  const std::string chunk(4096, 'y');
  bool gone = false;
  for (int round = 0; !gone && round < 50; ++round) {
    send(door.get(), chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    pollfd arrived{caller.get(), POLLIN, 0};
    ASSERT_EQ(poll(&arrived, 1, -1), 1);
    char buffer[1024];
    recv(caller.get(), buffer, sizeof buffer, MSG_DONTWAIT);  // a little at a time
    line->wait(-1, 0);
    clock.advance(milliseconds(50));
    gone = line->callerGone();
  }
  EXPECT_FALSE(gone);
}

}  // namespace
}  // namespace vinylorn
