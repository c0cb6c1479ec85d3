// The two ways a transfer program reaches the caller of a descriptor-based
// connection. Private to the platform layer (and its tests).
#pragma once

#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/process.h"
#include "platform/telnet_codec.h"

namespace vinylorn {

// What a transfer line needs of its port. The stall bound is measured on
// the port's monotonic clock.
struct LineWatch {
  int stallSeconds = 60;
  // True when the line itself reports the caller gone (a modem's carrier).
  std::function<bool()> dropped;
  // Tells the port that the caller is gone for good.
  std::function<void()> lost;
};

// The program has the caller's line itself (a raw socket, stdio, a serial
// line); the door only watches it, reading nothing. Output counts as not
// taken where the line can tell: a TCP connection that acknowledges
// nothing, a serial line whose queue does not move.
std::unique_ptr<TransferLine> makeDirectLine(int input, int output, LineWatch watch, MonotonicClock& clock);

// The program talks on pipes and the door relays them to a telnet socket
// through the connection's codec: 0xFF doubled and CR NUL as the codec's
// binary mode says toward the caller, the caller's commands and doubling
// undone toward the program. Output counts as not taken when the socket
// accepts none of the relay's bytes. A program that stops reading is an
// error to the relay's writes only while SIGPIPE is ignored, as the door has it.
std::unique_ptr<TransferLine> makeTelnetRelay(int socket, TelnetCodec& codec, LineWatch watch, MonotonicClock& clock);

}  // namespace vinylorn
