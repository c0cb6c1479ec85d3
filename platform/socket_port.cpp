#include "platform/socket_port.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/failure.h"
#include "platform/retry_on_interrupt.h"

namespace vinylorn {

namespace {

// Default host for listening: a bare "2323" accepts callers from this machine only.
constexpr const char* loopback = "127.0.0.1";

[[noreturn]] void throwBadAddress(const std::string& text, std::string_view why) {
  throw Failure(code::deviceUnavailable, portFailureLocation, "bad address \"" + text + "\": " + std::string(why));
}

// Owns getaddrinfo's list and frees it on return or throw. Pass it by reference, since a copy
// would free the same list twice.
struct AddressList {
  addrinfo* first = nullptr;
  ~AddressList() {
    if (first) freeaddrinfo(first);
  }
};

void resolve(const SocketAddress& address, const std::string& text, int flags, AddressList& list) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags | AI_NUMERICSERV;
  int status = getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &list.first);
  if (status != 0) {
    // EAI_SYSTEM means the real reason is in errno; other statuses have their own texts.
    throw Failure(code::deviceUnavailable, portFailureLocation,
                  "look up " + text + ": " + (status == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(status)));
  }
}

std::string numericAddress(const sockaddr* address, socklen_t length) {
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (getnameinfo(address, length, host, sizeof host, port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "?";
  }
  // Brackets keep the port apart from the colons of an IPv6 host, in the form parseSocketAddress
  // reads back.
  if (address->sa_family == AF_INET6) return "[" + std::string(host) + "]:" + port;
  return std::string(host) + ":" + port;
}

// Waits until the descriptor is ready or timeoutSeconds pass (for ever when
// negative), a second at a time so that a hang-up signal ends the wait: false
// when one did.
bool waitReady(int descriptor, short events, int timeoutSeconds) {
  for (int waited = 0; timeoutSeconds < 0 || waited < timeoutSeconds; ++waited) {
    if (hangupSignalled()) return false;
    pollfd ready{descriptor, events, 0};
    int count = poll(&ready, 1, 1000);
    if (count > 0) return true;
    // A signal ends the poll early on purpose: the next pass looks for a
    // hang-up before it waits again.
    if (count < 0 && !interruptedBySignal()) return true;  // the next call reports the error
  }
  return true;
}

// The door gathers its output into large writes itself; left to the
// kernel, a small one (a key's echo after a screen) would wait for the
// caller to acknowledge what went before, which callers put off for tens
// of milliseconds. On a board's socket the setting stays after the door.
void setNoDelay(int socket) {
  int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// A socket the board hands over, already connected to the caller.
class InheritedSocketPort final : public SocketPort {
 public:
  InheritedSocketPort(int descriptor, bool telnet, int stallSeconds, MonotonicClock& clock)
      : SocketPort(stallSeconds, clock, telnet, -1, false), descriptor_(descriptor) {}

 protected:
  int connectCaller() override {
    if (!isConnectedSocket(descriptor_)) {
      throw Failure(code::deviceUnavailable, portFailureLocation,
                    "descriptor " + std::to_string(descriptor_) + " is not a connected stream socket");
    }
    setNoDelay(descriptor_);
    return descriptor_;
  }

 private:
  // Kept apart from SocketPort's socket_, which stays -1 until connectCaller has checked this
  // descriptor.
  int descriptor_;
};

// Connects out to a board that waits for its door; plain bytes both ways.
class ConnectingPort final : public SocketPort {
 public:
  ConnectingPort(const std::string& address, int stallSeconds, MonotonicClock& clock)
      : SocketPort(stallSeconds, clock, false, -1, true),
        text_(address),
        address_(parseSocketAddress(address, {})),
        timeoutSeconds_(stallSeconds > 0 ? stallSeconds : 1) {}

 protected:
  int connectCaller() override {
    AddressList list;
    resolve(address_, text_, 0, list);
    int lastError = ECONNREFUSED;
    for (addrinfo* candidate = list.first; candidate; candidate = candidate->ai_next) {
      FileDescriptor socket(::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                     candidate->ai_protocol));
      if (!socket) {
        lastError = errno;
        continue;
      }
      int result = connectWithin(socket.get(), candidate);
      if (result == 0) {
        // Blocking again: a transfer program gets this socket as its streams.
        fcntl(socket.get(), F_SETFL, fcntl(socket.get(), F_GETFL) & ~O_NONBLOCK);
        setNoDelay(socket.get());
        return socket.release();
      }
      if (result < 0) return -1;
      lastError = result;
    }
    throwPortFailure(lastError, "connect to", text_);
  }

 private:
  // 0 when connected, an errno value when not, -1 when a hang-up ended the wait.
  int connectWithin(int socket, const addrinfo* candidate) {
    if (connect(socket, candidate->ai_addr, candidate->ai_addrlen) == 0) return 0;
    // Cut short by a signal, the connection goes on being made: it is
    // waited for as one in progress, never started again.
    if (errno != EINPROGRESS && !interruptedBySignal()) return errno;
    if (!waitReady(socket, POLLOUT, timeoutSeconds_)) return -1;
    pollfd done{socket, POLLOUT, 0};
    if (poll(&done, 1, 0) <= 0) return ETIMEDOUT;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }

  std::string text_;
  SocketAddress address_;
  // At least 1: with 0 waitReady would not wait at all, and with a negative value it would wait
  // for ever.
  int timeoutSeconds_;
};

}  // namespace

SocketAddress parseSocketAddress(const std::string& text, const std::string& defaultHost) {
  SocketAddress address;
  std::string port;
  if (!text.empty() && text.front() == '[') {
    auto close = text.find(']');
    // The bounds test comes before text[close + 1] is read, and it also keeps substr(close + 2) in
    // range. For "[::1]:2323" close is 4, giving host "::1" and port "2323".
    if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      throwBadAddress(text, "expected [HOST]:PORT");
    }
    address.host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (auto colon = text.rfind(':'); colon != std::string::npos) {
    address.host = text.substr(0, colon);
    port = text.substr(colon + 1);
  } else {
    port = text;
  }
  if (address.host.empty()) address.host = defaultHost;
  if (address.host.empty()) throwBadAddress(text, "no host");
  // The length and digit tests must come before stoi: five digits reach 99999 at most, so it
  // cannot throw. "70000" gets that far and fails the range test.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoi(port) > 65535) {
    throwBadAddress(text, "the port is a number from 0 to 65535");
  }
  address.port = port;
  return address;
}

// A connected datagram socket has a peer too, hence the type test. getpeername then fails for a
// stream socket that is listening or not yet connected.
bool isConnectedSocket(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  int type = 0;
  socklen_t length = sizeof type;
  if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return false;
  sockaddr_storage peer{};
  socklen_t peerLength = sizeof peer;
  return getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

SocketPort::SocketPort(int stallSeconds, MonotonicClock& clock, bool telnet, int socket, bool owned)
    : StreamPort(stallSeconds, clock, telnet), socket_(socket), owned_(owned) {}

StreamPort::Line SocketPort::openLine() {
  if (socket_ < 0) {
    socket_ = connectCaller();
    if (owned_ && socket_ >= 0) ownedSocket_ = FileDescriptor(socket_);
  }
  return {socket_, socket_};
}

ListeningPort::ListeningPort(const std::string& address, int stallSeconds, MonotonicClock& clock)
    : SocketPort(stallSeconds, clock, true, -1, true) {
  SocketAddress parsed = parseSocketAddress(address, loopback);
  AddressList list;
  resolve(parsed, address, AI_PASSIVE, list);
  int lastError = EADDRNOTAVAIL;
  for (addrinfo* candidate = list.first; candidate; candidate = candidate->ai_next) {
    FileDescriptor socket(
        ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol));
    if (!socket) {
      lastError = errno;
      continue;
    }
    int on = 1;
    setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(socket.get(), candidate->ai_addr, candidate->ai_addrlen) == 0 && listen(socket.get(), 1) == 0) {
      listener_ = std::move(socket);
      return;
    }
    lastError = errno;
  }
  throwPortFailure(lastError, "listen on", address);
}

std::string ListeningPort::localAddress() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (!listener_ || getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return {};
  return numericAddress(reinterpret_cast<const sockaddr*>(&address), length);
}

int ListeningPort::connectCaller() {
  std::fprintf(stderr, "vinylorn: waiting for a caller on %s\n", localAddress().c_str());
  for (;;) {
    if (!waitReady(listener_.get(), POLLIN, -1)) return -1;
    int socket = accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (socket >= 0) {
      listener_ = FileDescriptor();
      setNoDelay(socket);
      codec()->start();
      return socket;
    }
    // A signal or a caller gone before the accept: back to the wait, which
    // looks for a hang-up first.
    if (!interruptedBySignal() && errno != ECONNABORTED && errno != EAGAIN)
      throwPortFailure(errno, "accept on", "listener");
  }
}

std::unique_ptr<Port> makeSocketPort(int descriptor, bool telnet, int stallSeconds, MonotonicClock& clock) {
  return std::make_unique<InheritedSocketPort>(descriptor, telnet, stallSeconds, clock);
}

// Binding happens here, so a port already in use throws before any open.
std::unique_ptr<Port> makeListeningPort(const std::string& address, int stallSeconds, MonotonicClock& clock) {
  return std::make_unique<ListeningPort>(address, stallSeconds, clock);
}

// Only the address form is checked here; lookup and connection wait for the first open.
std::unique_ptr<Port> makeConnectingPort(const std::string& address, int stallSeconds, MonotonicClock& clock) {
  return std::make_unique<ConnectingPort>(address, stallSeconds, clock);
}

}  // namespace vinylorn
