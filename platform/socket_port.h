// The socket-based caller connections. Private to the platform layer (and
// its tests, which need the listener's address when it picks a free port).
#pragma once

#include <string>

#include "platform/file_descriptor.h"
#include "platform/stream_port.h"

namespace vinylorn {

// Host and port of "[HOST:]PORT" (an IPv6 host in brackets). Throws Failure
// (device unavailable) for a malformed address or a missing host when no
// default is given.
struct SocketAddress {
  std::string host;
  std::string port;
};
SocketAddress parseSocketAddress(const std::string& text, const std::string& defaultHost);

// A connected stream socket, made on the first open. Closing it releases our
// use only; the descriptor is closed when the port goes, and only when the
// port made it.
class SocketPort : public StreamPort {
 protected:
  SocketPort(int stallSeconds, MonotonicClock& clock, bool telnet, int socket, bool owned);
  // The connected socket, or -1 when a hang-up signal ended the wait for it.
  virtual int connectCaller() = 0;

 private:
  Line openLine() final;

  int socket_;
  bool owned_;
  FileDescriptor ownedSocket_;
};

// Binds at once (so a bad address fails early and port 0 picks a free port);
// the first open waits for one caller and serves it as telnet.
class ListeningPort final : public SocketPort {
 public:
  ListeningPort(const std::string& address, int stallSeconds, MonotonicClock& clock);
  // "127.0.0.1:2323", "[::1]:2323": where the listener waits.
  std::string localAddress() const;

 protected:
  int connectCaller() override;

 private:
  FileDescriptor listener_;
};

}  // namespace vinylorn
