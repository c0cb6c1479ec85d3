// The node monitor's messages as a test reads them off one end of a socket.
#pragma once

#include <poll.h>
#include <sys/socket.h>

#include <string_view>
#include <vector>

#include "nodelink/monitor_protocol.h"

namespace vinylorn::testing {

// Every whole message that has come by now (nothing more for 50 ms); closed
// becomes true at end of file.
inline std::vector<wire::Message> receiveMessages(int descriptor, wire::MessageReader& reader, bool& closed) {
  std::vector<wire::Message> messages;
  for (;;) {
    pollfd ready{descriptor, POLLIN, 0};
    if (::poll(&ready, 1, 50) <= 0) break;
    char buffer[65536];
    const ssize_t count = ::recv(descriptor, buffer, sizeof buffer, 0);
    if (count <= 0) {
      closed = true;
      break;
    }
    reader.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
    while (auto message = reader.next()) messages.push_back(*message);
  }
  return messages;
}

}  // namespace vinylorn::testing
