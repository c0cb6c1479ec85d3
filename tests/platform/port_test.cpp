#include "platform/port.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "core/failure.h"
#include "platform/file_descriptor.h"
#include "platform/socket_port.h"
#include "platform/stream_port.h"
#include "platform/terminal_settings.h"
#include "platform/utf8_port.h"
#include "tests/support/child_process.h"
#include "tests/support/fakes.h"
#include "tests/support/pseudo_terminal.h"

namespace vinylorn {
namespace {

using namespace std::string_literals;
using testing::inChild;
using testing::PseudoTerminal;
using testing::ReportingChild;

// Telnet command bytes, kept as char so that they can be joined to the strings the tests send.
constexpr char IAC = '\xFF', DO = '\xFD', WILL = '\xFB', SB = '\xFA', SE = '\xF0';

// How many waits of up to a tenth of a second in a row that bring nothing a
// test sits through before it takes what came so far.
constexpr int idleWaits = 20;

// Reads from a descriptor until count bytes came or it stayed quiet too long.
std::string readFrom(int descriptor, std::size_t count) {
  std::string got;
  int quiet = 0;
  while (got.size() < count && quiet < idleWaits) {
    pollfd ready{descriptor, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) {
      ++quiet;
      continue;
    }
    char buffer[4096];
    ssize_t n = read(descriptor, buffer, std::min(sizeof buffer, count - got.size()));
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
    quiet = 0;
  }
  return got;
}

void writeTo(int descriptor, std::string_view bytes) {
  ASSERT_EQ(write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// What the caller typed, as the door's input loop takes it: wait on the
// port's descriptor, then take characters while they are waiting.
std::string typed(Port& port, std::size_t count) {
  std::string got;
  int quiet = 0;
  while (got.size() < count && quiet < idleWaits) {
    if (!port.dataWaiting()) {
      pollfd ready{port.pollDescriptor(), POLLIN, 0};
      poll(&ready, 1, 100);
      ++quiet;
      continue;
    }
    got += static_cast<char>(port.readChar());
    quiet = 0;
  }
  return got;
}

enum class Transport { local, tcp };

// Both ends of a connected stream socket: a local pair, or loopback TCP made
// as a board makes its caller's.
struct SocketPair {
  FileDescriptor door, caller;
  explicit SocketPair(Transport transport = Transport::local) {
    if (transport == Transport::tcp) {
      connectOverTcp();
      return;
    }
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    door = FileDescriptor(fds[0]);
    caller = FileDescriptor(fds[1]);
  }

 private:
  void connectOverTcp() {
    FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener.get(), 1), 0);
    EXPECT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    caller = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    EXPECT_EQ(connect(caller.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    door = FileDescriptor(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
};

TEST(SocketPort, CarriesBytesBothWaysAndLeavesTheSocketToTheBoard) {
  testing::FakeMonotonicClock clock;
  SocketPair pair;
  {
    auto port = makeSocketPort(pair.door.get(), false, 60, clock);
    EXPECT_FALSE(port->telnet());
    EXPECT_EQ(port->pollDescriptor(), -1);
    port->open();
    EXPECT_EQ(port->pollDescriptor(), pair.door.get());
    {
      // Without telnet the transfer program has the line itself.
      auto line = port->transferLine();
      ASSERT_TRUE(line);
      EXPECT_EQ(line->streams().input, pair.door.get());
      EXPECT_EQ(line->streams().output, pair.door.get());
      EXPECT_EQ(line->streams().error, ChildStreams::discarded);
    }

    writeTo(pair.caller.get(), "ab\xFF\r\n");
    EXPECT_EQ(typed(*port, 5), "ab\xFF\r\n");
    EXPECT_EQ(port->readChar(), 0);
    EXPECT_FALSE(port->dataWaiting());

    port->sendText("hello \xFF\r\n");
    port->flush();
    EXPECT_EQ(readFrom(pair.caller.get(), 9), "hello \xFF\r\n");
    EXPECT_FALSE(port->carrierLost());

    // Closing and opening again (the idle refresh) keeps the connection and
    // what the caller typed.
    writeTo(pair.caller.get(), "k");
    EXPECT_TRUE(port->dataWaiting());
    port->close();
    EXPECT_EQ(port->pollDescriptor(), -1);
    EXPECT_FALSE(port->carrierLost());
    port->open();
    EXPECT_EQ(port->readChar(), 'k');
    port->close();
  }
  // Never shut down or closed: the board still has its caller.
  EXPECT_NE(fcntl(pair.door.get(), F_GETFD), -1);
  writeTo(pair.door.get(), "x");
  EXPECT_EQ(readFrom(pair.caller.get(), 1), "x");
}

TEST(SocketPort, DoesNothingWhileNotOpen) {
  testing::FakeMonotonicClock clock;
  SocketPair pair;
  auto port = makeSocketPort(pair.door.get(), false, 60, clock);
  writeTo(pair.caller.get(), "a");
  EXPECT_FALSE(port->dataWaiting());
  EXPECT_EQ(port->readChar(), 0);
  EXPECT_FALSE(port->carrierLost());
  port->sendText("dropped");
  port->purgeInput();
  port->close();
  pollfd ready{pair.caller.get(), POLLIN, 0};
  EXPECT_EQ(poll(&ready, 1, 50), 0);
}

TEST(SocketPort, TelnetIsTakenOutOfInputSplitAcrossReadsAndEscapedOnOutput) {
  testing::FakeMonotonicClock clock;
  SocketPair pair;
  auto port = makeSocketPort(pair.door.get(), true, 60, clock);
  EXPECT_TRUE(port->telnet());
  port->open();
  // Each piece arrives in a read of its own: IAC IAC, CR NUL and IAC DO SGA
  // are all cut in two.
  const std::string pieces[] = {"ab"s + IAC, ""s + IAC + "\r", "\0c"s + IAC + DO,
                                "\x03"
                                "d"s};
  std::string got;
  for (const auto& piece : pieces) {
    writeTo(pair.caller.get(), piece);
    while (port->dataWaiting()) got += static_cast<char>(port->readChar());
    pollfd unread{pair.door.get(), POLLIN, 0};
    ASSERT_EQ(poll(&unread, 1, 0), 0);
  }
  EXPECT_EQ(got, "ab\xFF\rcd");
  EXPECT_EQ(readFrom(pair.caller.get(), 3), "\xFF\xFB\x03");  // WILL SGA

  port->sendText("x\xFFy");
  port->flush();
  EXPECT_EQ(readFrom(pair.caller.get(), 4), "x\xFF\xFFy");
}

// A pass of the door's input loop looks at the line once: the look for a
// hang-up that found nothing serves the key read right after it, and what
// the port already holds is known without a look.
TEST(SocketPort, OneLookAtTheLineServesTheHangUpCheckAndTheKeyRightAfterIt) {
  using namespace std::chrono_literals;
  testing::FakeMonotonicClock clock;
  SocketPair pair;
  auto port = makeSocketPort(pair.door.get(), false, 60, clock);
  port->open();
  EXPECT_FALSE(port->carrierLost());
  writeTo(pair.caller.get(), "ab");
  EXPECT_EQ(port->readChar(), 0);  // taken at the next pass
  EXPECT_FALSE(port->inputHeld());
  clock.advance(1ms);
  EXPECT_EQ(port->readChar(), 'a');
  EXPECT_TRUE(port->inputHeld());
  EXPECT_EQ(port->readChar(), 'b');
  EXPECT_FALSE(port->inputHeld());
  // Any other call in between, or a later millisecond, looks again.
  EXPECT_FALSE(port->carrierLost());
  writeTo(pair.caller.get(), "c");
  EXPECT_TRUE(port->dataWaiting());
  EXPECT_EQ(port->readChar(), 'c');
  EXPECT_FALSE(port->carrierLost());
  port->sendText("x");
  writeTo(pair.caller.get(), "d");
  EXPECT_EQ(port->readChar(), 'd');
}

// A key read with all the line held, and the screen drawn after it: the
// screen's look for a stop key in the same millisecond is spared, and a key
// that came meanwhile is read at the next look.
TEST(SocketPort, AReadThatTookAllTheLineHeldServesTheLookRightAfterItsKey) {
  using namespace std::chrono_literals;
  testing::FakeMonotonicClock clock;
  SocketPair pair;
  auto port = makeSocketPort(pair.door.get(), false, 60, clock);
  port->open();
  writeTo(pair.caller.get(), "9");
  EXPECT_FALSE(port->carrierLost());
  EXPECT_EQ(port->readChar(), '9');
  port->sendText("the screen");
  writeTo(pair.caller.get(), "q");
  EXPECT_EQ(port->readChar(), 0);
  clock.advance(1ms);
  EXPECT_EQ(port->readChar(), 'q');
  // A look at the line in between ends it.
  writeTo(pair.caller.get(), "x");
  EXPECT_FALSE(port->carrierLost());
  EXPECT_EQ(port->readChar(), 'x');
  port->flush();
  EXPECT_EQ(readFrom(pair.caller.get(), 10), "the screen");
}

TEST(SocketPort, PurgeDiscardsInputButStillAnswersNegotiation) {
  testing::FakeMonotonicClock clock;
  SocketPair pair;
  auto port = makeSocketPort(pair.door.get(), true, 60, clock);
  port->open();
  writeTo(pair.caller.get(), "junk"s + IAC + DO + '\x03');
  ASSERT_EQ(readFrom(pair.caller.get(), 0), "");
  pollfd ready{pair.door.get(), POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 1000), 1);
  port->purgeInput();
  EXPECT_FALSE(port->dataWaiting());
  EXPECT_EQ(readFrom(pair.caller.get(), 3), "\xFF\xFB\x03");
  writeTo(pair.caller.get(), "k");
  EXPECT_EQ(typed(*port, 1), "k");
}

TEST(SocketPort, CallerHangingUpIsACarrierLoss) {
  testing::FakeMonotonicClock clock;
  SocketPair pair;
  auto port = makeSocketPort(pair.door.get(), false, 60, clock);
  port->open();
  writeTo(pair.caller.get(), "bye");
  pair.caller = FileDescriptor();
  EXPECT_TRUE(port->carrierLost());
  EXPECT_FALSE(port->dataWaiting());
  port->sendText("nobody there");
  EXPECT_TRUE(port->carrierLost());
  port->close();
  EXPECT_FALSE(port->carrierLost());
}

TEST(SocketPort, ACallerWhoReadsNothingCountsAsGoneAfterTheStallLimit) {
  testing::FakeMonotonicClock clock;
  SocketPair pair;
  int small = 4096;
  setsockopt(pair.door.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  auto port = makeSocketPort(pair.door.get(), false, 1, clock);
  port->open();
  port->sendText(std::string(4 << 20, 'x'));
  EXPECT_TRUE(port->carrierLost());
  EXPECT_GE(clock.elapsed(), std::chrono::seconds(1));  // the limit counted on the port's clock
  port->sendText("dropped at once");
}

TEST(SocketPort, TheDoorsWatchDropsWaitingOutputWithoutHangingUp) {
  struct Case {
    bool throughUtf8;
    int stallSeconds;
    int giveUpOnCall;  // 0: the watch never gives up
    bool lost;
  };
  for (Case c : {Case{false, 60, 2, false}, Case{true, 60, 1, false}, Case{false, 2, 0, true}}) {
    SCOPED_TRACE(::testing::Message() << c.throughUtf8 << " " << c.stallSeconds << " " << c.giveUpOnCall);
    SocketPair pair;
    testing::FakeMonotonicClock clock;
    int small = 4096;
    setsockopt(pair.door.get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::unique_ptr<Port> port = makeSocketPort(pair.door.get(), false, c.stallSeconds, clock);
    if (c.throughUtf8) port = std::make_unique<Utf8Port>(std::move(port));
    int calls = 0;
    port->setStallWatch([&] { return ++calls == c.giveUpOnCall; });
    port->open();
    port->sendText(std::string(4 << 20, 'x'));
    EXPECT_EQ(port->carrierLost(), c.lost);
    if (c.lost) {
      EXPECT_GE(calls, 1);  // asked while waiting, and the stall limit still held
      EXPECT_GE(clock.elapsed(), std::chrono::seconds(c.stallSeconds));
      continue;
    }
    EXPECT_EQ(calls, c.giveUpOnCall);
    // The caller is still there: once it reads again, later output arrives.
    std::size_t drained = 0;
    char buffer[1 << 16];
    for (ssize_t n; (n = recv(pair.caller.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      drained += static_cast<std::size_t>(n);
    }
    EXPECT_LT(drained, std::size_t{4 << 20});
    port->sendText("after!");
    port->flush();
    EXPECT_EQ(readFrom(pair.caller.get(), 6), "after!");
  }
}

// What the door sends is held back and written in large blocks, but never
// past a flush, a full block, 20 ms of the port's clock, a transfer or a close.
TEST(StreamPort, HoldsOutputUntilAFlushPointAFullBlockOrTwentyMilliseconds) {
  using namespace std::chrono_literals;
  struct Case {
    const char* name;
    std::function<void(Port&, testing::FakeMonotonicClock&)> then;
    bool written;
  };
  const Case cases[] = {
      {"nothing more", [](Port&, testing::FakeMonotonicClock&) {}, false},
      {"more text", [](Port& port, testing::FakeMonotonicClock&) { port.sendText("more"); }, false},
      {"key checks",
       [](Port& port, testing::FakeMonotonicClock&) {
         port.dataWaiting();
         port.carrierLost();
       },
       false},
      {"19 ms later",
       [](Port& port, testing::FakeMonotonicClock& clock) {
         clock.advance(19ms);
         port.sendText(".");
       },
       false},
      {"flush", [](Port& port, testing::FakeMonotonicClock&) { port.flush(); }, true},
      {"a block filled", [](Port& port, testing::FakeMonotonicClock&) { port.sendText(std::string(64 << 10, '.')); },
       true},
      {"20 ms later, more text",
       [](Port& port, testing::FakeMonotonicClock& clock) {
         clock.advance(20ms);
         port.sendText(".");
       },
       true},
      {"20 ms later, a carrier check",
       [](Port& port, testing::FakeMonotonicClock& clock) {
         clock.advance(20ms);
         port.carrierLost();
       },
       true},
      {"20 ms later, a key check",
       [](Port& port, testing::FakeMonotonicClock& clock) {
         clock.advance(20ms);
         port.dataWaiting();
       },
       true},
      {"a transfer", [](Port& port, testing::FakeMonotonicClock&) { port.transferLine(); }, true},
      {"close", [](Port& port, testing::FakeMonotonicClock&) { port.close(); }, true},
  };
  enum class Kind { Plain, Telnet, Utf8 };
  for (Kind kind : {Kind::Plain, Kind::Telnet, Kind::Utf8}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.name << ", kind " << static_cast<int>(kind));
      testing::FakeMonotonicClock clock;
      SocketPair pair;
      std::unique_ptr<Port> port = makeSocketPort(pair.door.get(), kind == Kind::Telnet, 60, clock);
      if (kind == Kind::Utf8) port = std::make_unique<Utf8Port>(std::move(port));
      port->open();
      port->sendText("hello");
      c.then(*port, clock);
      pollfd ready{pair.caller.get(), POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 0), c.written ? 1 : 0);
      if (c.written) {
        EXPECT_EQ(readFrom(pair.caller.get(), 5), "hello");
      }
    }
  }
}

// A telnet port whose socket takes a megabyte before the caller reads, so a
// test can write it all and read afterwards.
std::unique_ptr<Port> openRoomyTelnetPort(SocketPair& pair, MonotonicClock& clock) {
  int large = 1 << 20;
  setsockopt(pair.door.get(), SOL_SOCKET, SO_SNDBUF, &large, sizeof large);
  auto port = makeSocketPort(pair.door.get(), true, 60, clock);
  port->open();
  return port;
}

// Runs test on a roomy telnet port over a local socket pair and over
// loopback TCP, where a write while more text is to come ends at a whole
// packet and the rest goes out at the front of the next one.
template <typename Test>
void overEachTransport(Test test) {
  for (Transport transport : {Transport::local, Transport::tcp}) {
    SCOPED_TRACE(transport == Transport::tcp ? "tcp" : "local");
    testing::FakeMonotonicClock clock;
    SocketPair pair(transport);
    test(pair, openRoomyTelnetPort(pair, clock));
  }
}

TEST(StreamPort, WritesInBlocksInOrderAndEscapesTelnetAcrossThem) {
  overEachTransport([](SocketPair& pair, std::unique_ptr<Port> port) {
    // Line ends cut between two texts and between two blocks stay CR LF; the
    // bare CR that ends the output is completed by the flush.
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
      const std::string line = "line " + std::to_string(i) + " \xFF\r";
      port->sendText(line);
      port->sendText("\n");
      expected += "line " + std::to_string(i) + " \xFF\xFF\r\n";
    }
    port->sendText("end\r");
    expected += "end\r"s + '\0';
    port->flush();
    EXPECT_EQ(readFrom(pair.caller.get(), expected.size()), expected);
    pollfd more{pair.caller.get(), POLLIN, 0};
    EXPECT_EQ(poll(&more, 1, 0), 0);
  });
}

TEST(StreamPort, LargeTextsGoInOrderWithWhatIsHeldWhetherTheyNeedEscapingOrNot) {
  overEachTransport([](SocketPair& pair, std::unique_ptr<Port> port) {
    std::string lines;
    while (lines.size() < (100 << 10)) lines += "line\r\n";
    const std::string escaped = lines.substr(0, 1000) + "\xFF" + lines.substr(1000);
    port->sendText("x");
    port->sendText(lines);  // nothing to escape: after what is held, straight from the text
    port->sendText("a\r");
    port->sendText(lines);  // after a bare CR
    port->sendText(escaped);
    port->sendText(escaped + escaped);  // more than a block held back between two writes
    port->flush();
    const std::string escapedSent = lines.substr(0, 1000) + "\xFF\xFF" + lines.substr(1000);
    const std::string expected = "x" + lines + "a\r"s + '\0' + lines + escapedSent + escapedSent + escapedSent;
    EXPECT_EQ(readFrom(pair.caller.get(), expected.size()), expected);
  });
}

TEST(SocketPort, RefusesDescriptorsThatAreNoConnectedStreamSocket) {
  testing::FakeMonotonicClock clock;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  FileDescriptor pipeRead(pipeEnds[0]), pipeWrite(pipeEnds[1]);
  FileDescriptor unconnected(socket(AF_INET, SOCK_STREAM, 0));
  int datagrams[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
  FileDescriptor datagramA(datagrams[0]), datagramB(datagrams[1]);
  SocketPair pair;

  EXPECT_TRUE(isConnectedSocket(pair.door.get()));
  for (int bad : {pipeRead.get(), unconnected.get(), datagramA.get(), 9999}) {
    EXPECT_FALSE(isConnectedSocket(bad)) << bad;
    auto port = makeSocketPort(bad, false, 60, clock);
    try {
      port->open();
      ADD_FAILURE() << "opened " << bad;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, code::deviceUnavailable);
    }
  }
}

// A wait of many seconds that began just after the door looked for a
// hang-up still ends at the signal: its descriptor is readable from then on.
TEST(HangupSignals, ASignalLeavesTheirDescriptorReadable) {
  EXPECT_EQ(inChild([] {
              installHangupHandlers();
              pollfd hangup{hangupDescriptor(), POLLIN, 0};
              if (hangup.fd < 0) return "no descriptor"s;
              if (poll(&hangup, 1, 0) != 0) return "readable before the signal"s;
              raise(SIGTERM);
              if (poll(&hangup, 1, 0) != 1) return "not readable after it"s;
              return ""s;
            }),
            "");
}

TEST(SocketPort, HangUpSignalIsACarrierLossAndSigpipeIsIgnored) {
  EXPECT_EQ(inChild([] {
              installHangupHandlers();
              struct sigaction pipeAction {};
              sigaction(SIGPIPE, nullptr, &pipeAction);
              if (pipeAction.sa_handler != SIG_IGN) return "SIGPIPE not ignored"s;
              SocketPair pair;
              testing::FakeMonotonicClock clock;
              auto port = makeSocketPort(pair.door.get(), false, 60, clock);
              port->open();
              if (port->carrierLost() || hangupSignalled()) return "lost before the signal"s;
              raise(SIGHUP);
              if (!hangupSignalled() || !port->carrierLost()) return "SIGHUP not seen"s;
              port->sendText("dropped");
              pollfd ready{pair.caller.get(), POLLIN, 0};
              if (poll(&ready, 1, 50) != 0) return "sent after the hang-up"s;
              return ""s;
            }),
            "");
}

TEST(SocketAddress, ParsesHostAndPort) {
  struct Case {
    std::string text, host, port;
  };
  const Case cases[] = {
      {"2323", "127.0.0.1", "2323"},
      {"0.0.0.0:23", "0.0.0.0", "23"},
      {"[::1]:2323", "::1", "2323"},
      {"bbs.example:0", "bbs.example", "0"},
  };
  for (const auto& c : cases) {
    // The second argument is the host used when the text holds nothing but a port.
    auto address = parseSocketAddress(c.text, "127.0.0.1");
    EXPECT_EQ(address.host, c.host) << c.text;
    EXPECT_EQ(address.port, c.port) << c.text;
  }
  // Among these are a port above 65535, a negative one, and IPv6 brackets that are not closed or
  // not followed by a colon.
  for (std::string bad : {"", "host:", "telnet", "70000", "1:-5", "[::1]2323", "[::1"}) {
    EXPECT_THROW(parseSocketAddress(bad, "127.0.0.1"), Failure) << bad;
  }
  EXPECT_THROW(parseSocketAddress("2323", ""), Failure);
}

int connectTo(const std::string& address) {
  auto colon = address.rfind(':');
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
  inet_pton(AF_INET, address.substr(0, colon).c_str(), &to.sin_addr);
  FileDescriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
  if (connect(socket.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return -1;
  return socket.release();
}

bool holdsSmallWrites(int socket) {
  int noDelay = 0;
  socklen_t length = sizeof noDelay;
  EXPECT_EQ(getsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
  return noDelay == 0;
}

// With the kernel's default, a key's echo after a screen waits until the
// caller acknowledges the screen's last packet, which a caller's system
// may put off for up to 200 ms: every connection the door talks on sends
// its writes at once, as the door already gathers its output into large ones.
TEST(SocketPort, AConnectionTheBoardHandsOverSendsSmallWritesAtOnce) {
  testing::FakeMonotonicClock clock;
  SocketPair pair(Transport::tcp);
  ASSERT_TRUE(holdsSmallWrites(pair.door.get()));
  auto port = makeSocketPort(pair.door.get(), true, 60, clock);
  port->open();
  EXPECT_FALSE(holdsSmallWrites(pair.door.get()));
  port->close();
}

TEST(ListeningPort, AcceptsOneCallerAndOpensTheTelnetNegotiation) {
  testing::FakeMonotonicClock clock;
  ListeningPort port("127.0.0.1:0", 60, clock);
  std::string address = port.localAddress();
  ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
  FileDescriptor caller(connectTo(address));
  ASSERT_GE(caller.get(), 0);
  port.open();
  EXPECT_TRUE(port.telnet());
  EXPECT_EQ(readFrom(caller.get(), 15), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x1F"s);
  // The listening socket is gone once the caller is in.
  EXPECT_EQ(connectTo(address), -1);

  writeTo(caller.get(), ""s + IAC + WILL + '\x1F' + IAC + SB + '\x1F' + "\0\x64\0\x28"s + IAC + SE + "hi\r\n");
  EXPECT_EQ(typed(port, 3), "hi\r");
  EXPECT_EQ(port.windowSize(), (std::pair{100, 40}));
  // With telnet the transfer program talks on pipes that the door relays.
  auto line = port.transferLine();
  ASSERT_TRUE(line);
  struct stat input {
  }, output{};
  ASSERT_EQ(fstat(line->streams().input, &input), 0);
  ASSERT_EQ(fstat(line->streams().output, &output), 0);
  EXPECT_TRUE(S_ISFIFO(input.st_mode) && S_ISFIFO(output.st_mode));
}

TEST(ListeningPort, ABadAddressFailsAtOnce) {
  testing::FakeMonotonicClock clock;
  // The constructor itself throws, so a wrong address shows before anyone waits for a caller.
  EXPECT_THROW(ListeningPort("203.0.113.7:0", 60, clock), Failure);  // not ours to bind
  EXPECT_THROW(ListeningPort("nonsense", 60, clock), Failure);
}

TEST(ConnectingPort, ConnectsOutAndPassesBytesAsTheyAre) {
  testing::FakeMonotonicClock clock;
  ListeningPort board("127.0.0.1:0", 60, clock);
  std::string address = board.localAddress();
  auto port = makeConnectingPort(address, 5, clock);
  EXPECT_FALSE(port->telnet());
  port->open();
  board.open();
  // The board's telnet offer and its escaping reach the door untouched.
  EXPECT_EQ(typed(*port, 15), "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x1F"s);
  board.sendText("\xFF");
  board.flush();
  EXPECT_EQ(typed(*port, 2), "\xFF\xFF");
  port->sendText("\xFF\xFF\r\nz");  // the board decodes one 255 and one CR only if we add nothing
  port->flush();
  EXPECT_EQ(typed(board, 3), "\xFF\rz");
}

TEST(ConnectingPort, NobodyListeningIsAFailure) {
  testing::FakeMonotonicClock clock;
  std::string address;
  {
    // Listening for a moment yields a port number that was free; once this object is gone, nobody
    // answers there.
    ListeningPort gone("127.0.0.1:0", 60, clock);
    address = gone.localAddress();
  }
  auto port = makeConnectingPort(address, 5, clock);
  try {
    port->open();
    ADD_FAILURE() << "connected to " << address;
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.code, code::deviceUnavailable);
  }
}

// Raw here means no line editing, echo, signal keys or output processing, CR left as CR on input,
// eight data bits, and reads that wait for at least one byte.
bool isRaw(const termios& t) {
  return !(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) && !(t.c_iflag & (ICRNL | ISTRIP)) &&
         (t.c_cflag & CSIZE) == CS8 && t.c_cc[VMIN] == 1;
}

TEST(StdioPort, PutsTheCallersTerminalInRawModeAndRestoresItOnEveryWayOut) {
  testing::FakeMonotonicClock clock;
  PseudoTerminal terminal(30, 100);
  ASSERT_FALSE(isRaw(terminal.settings()));
  ReportingChild child([&] {
    dup2(terminal.slave(), 0);
    dup2(terminal.slave(), 1);
    auto check = [](bool ok, const char* what) { return ok ? ""s : what + "; "s; };
    std::string problems;
    {
      auto port = makeStdioPort(60, clock);
      port->open();
      problems += check(isRaw([] {
                          termios t{};
                          tcgetattr(0, &t);
                          return t;
                        }()),
                        "not raw after open");
      problems += check(port->windowSize() == std::pair{100, 30}, "window size");
      const ChildStreams streams = port->transferLine()->streams();
      problems += check(streams.input == 0 && streams.output == 1, "streams");
      port->sendText("ready\n");
      port->flush();
      std::string got = typed(*port, 2);
      problems += check(got == "\x03\r", "control keys not passed as typed");
      port->close();
      problems += check(!isRaw([] {
        termios t{};
        tcgetattr(0, &t);
        return t;
      }()),
                        "raw after close");
      port->open();
    }
    problems += check(!isRaw([] {
      termios t{};
      tcgetattr(0, &t);
      return t;
    }()),
                      "raw after destruction");
    return problems;
  });
  EXPECT_EQ(readFrom(terminal.master(), 6), "ready\n");  // no CR added: no output processing
  writeTo(terminal.master(), "\x03\r");
  EXPECT_EQ(child.report(), "");
  EXPECT_FALSE(isRaw(terminal.settings()));
}

TEST(StdioPort, EndOfInputOrAClosedOutputIsACarrierLoss) {
  testing::FakeMonotonicClock clock;
  struct Case {
    const char* name;
    bool closeInput;
  };
  for (const Case& c : {Case{"input at end", true}, Case{"output closed", false}}) {
    EXPECT_EQ(inChild([&] {
                installHangupHandlers();
                int input[2], output[2];
                if (pipe(input) != 0 || pipe(output) != 0) return "pipe"s;
                dup2(input[0], 0);
                dup2(output[1], 1);
                // Only the copies on 0 and 1 stay, and nobody reads the output.
                for (int end : {input[0], output[1], output[0]}) FileDescriptor closing(end);
                FileDescriptor typing(input[1]);
                if (c.closeInput) typing = FileDescriptor();
                auto port = makeStdioPort(60, clock);
                port->open();
                if (!c.closeInput) {
                  port->sendText("nobody reads this");
                  port->flush();
                }
                return port->carrierLost() ? ""s : "carrier still there"s;
              }),
              "")
        << c.name;
  }
}

// A board that stops relaying when the door exits loses what it has not
// read: the door lets go of the line once the other side has taken it all.
TEST(StdioPort, ClosingWaitsUntilTheBoardHasReadTheOutput) {
  testing::FakeMonotonicClock clock;
  struct Case {
    const char* name;
    bool socketPair;
  };
  for (const Case& c : {Case{"pipes", false}, Case{"a socket pair", true}}) {
    SCOPED_TRACE(c.name);
    // The door's input and output, and the board's end of its output.
    int input[2], output[2];
    if (c.socketPair) {
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, output), 0);
      input[0] = output[0];
      input[1] = -1;
    } else {
      ASSERT_EQ(pipe(input), 0);
      ASSERT_EQ(pipe(output), 0);
      std::swap(output[0], output[1]);
    }
    const std::string goodbye(20000, 'g');
    std::string relayed;
    std::thread board([&] {
      // Slower than the door: it writes everything before the first read.
      poll(nullptr, 0, 100);
      char buffer[4096];
      while (relayed.size() < goodbye.size()) {
        const ssize_t n = ::read(output[1], buffer, sizeof buffer);
        if (n <= 0) break;
        relayed.append(buffer, static_cast<std::size_t>(n));
      }
    });
    {
      auto port = makeStdioPortOn(input[0], output[0], 60, clock);
      port->open();
      port->sendText(goodbye);
      port->close();
      int waiting = -1;
      ASSERT_EQ(ioctl(output[0], c.socketPair ? TIOCOUTQ : FIONREAD, &waiting), 0);
      EXPECT_EQ(waiting, 0);
    }
    board.join();
    EXPECT_EQ(relayed, goodbye);
    for (int end : {output[0], output[1], c.socketPair ? -1 : input[0], input[1]}) FileDescriptor closing(end);
  }
}

TEST(TtyPort, SetsUpTheLineKeepingItsSpeedAndPutsItBack) {
  testing::FakeMonotonicClock clock;
  PseudoTerminal line(30, 100);
  termios board = line.settings();
  cfsetspeed(&board, B9600);
  board.c_cflag |= HUPCL;
  ASSERT_EQ(tcsetattr(line.slave(), TCSANOW, &board), 0);

  auto port = makeTtyPort(ttyname(line.slave()), 60, clock);
  port->open();
  termios set = line.settings();
  EXPECT_TRUE(isRaw(set));
  EXPECT_EQ(cfgetospeed(&set), static_cast<speed_t>(B9600));
  EXPECT_TRUE(set.c_cflag & CRTSCTS);
  EXPECT_EQ(set.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
  EXPECT_FALSE(set.c_cflag & HUPCL);
  EXPECT_FALSE(port->carrierLost());  // no modem lines on a pseudo-terminal
  EXPECT_EQ(port->windowSize(), (std::pair{100, 30}));

  writeTo(line.master(), "\x03\r");
  EXPECT_EQ(typed(*port, 2), "\x03\r");
  port->sendText("out\n");
  port->flush();
  EXPECT_EQ(readFrom(line.master(), 4), "out\n");

  // The idle refresh puts the line settings back when something changed them.
  ASSERT_EQ(tcsetattr(line.slave(), TCSANOW, &board), 0);
  port->refresh();
  EXPECT_TRUE(isRaw(line.settings()));

  port->close();
  termios back = line.settings();
  EXPECT_FALSE(isRaw(back));
  EXPECT_TRUE(back.c_cflag & HUPCL);

  port->open();
  line.hangUp();
  EXPECT_TRUE(port->carrierLost());
}

// A serial line is written in small blocks: a modem line takes seconds over
// the block a socket gets, and the door looks for a stop key between blocks.
TEST(TtyPort, WritesInBlocksASlowLineTakesQuickly) {
  testing::FakeMonotonicClock clock;
  PseudoTerminal line(30, 100);
  auto port = makeTtyPort(ttyname(line.slave()), 60, clock);
  port->open();
  ASSERT_EQ(port->outputBlock(), 256u);
  port->sendText(std::string(300, 'x'));
  EXPECT_EQ(readFrom(line.master(), 256), std::string(256, 'x'));
  pollfd more{line.master(), POLLIN, 0};
  EXPECT_EQ(poll(&more, 1, 0), 0);  // the rest waits for the next block or a flush
  port->flush();
  EXPECT_EQ(readFrom(line.master(), 44), std::string(44, 'x'));
}

TEST(TtyPort, ADeviceThatIsNoTerminalIsAFailure) {
  testing::FakeMonotonicClock clock;
  // The first device cannot be opened at all; the second opens but is no terminal, so opening
  // alone is not a sufficient check.
  for (const char* device : {"/nonexistent/ttyS9", "/dev/null"}) {
    auto port = makeTtyPort(device, 60, clock);
    try {
      port->open();
      ADD_FAILURE() << "opened " << device;
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code, code::deviceUnavailable);
      EXPECT_NE(failure.detail.find(device), std::string::npos) << failure.detail;
    }
  }
}

TEST(TerminalSettings, SerialLineAddsFlowControlToRawMode) {
  // Starts with the flags that must go switched on, and with VMIN at 0 from the empty initialiser,
  // so raw mode has to change each of them to pass isRaw().
  termios cooked{};
  cooked.c_iflag = ICRNL | IXANY | ISTRIP;
  cooked.c_oflag = OPOST | ONLCR;
  cooked.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
  cooked.c_cflag = CS7 | PARENB | HUPCL | B2400;
  termios raw = rawTerminalSettings(cooked);
  EXPECT_TRUE(isRaw(raw));
  EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B2400));
  EXPECT_FALSE(raw.c_cflag & PARENB);
  // Plain raw mode leaves XON and XOFF as data; the serial variant below turns them on for flow
  // control.
  EXPECT_FALSE(raw.c_iflag & (IXON | IXOFF | IXANY));
  termios serial = serialLineSettings(cooked);
  EXPECT_TRUE(isRaw(serial));
  EXPECT_TRUE(serial.c_cflag & (CRTSCTS | CLOCAL));
  EXPECT_FALSE(serial.c_cflag & HUPCL);
  EXPECT_EQ(serial.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
}

}  // namespace
}  // namespace vinylorn
