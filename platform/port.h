// The caller's connection: the door's serial port, whatever carries it today
// (stdin/stdout, an inherited socket, a listener, a serial line).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/process.h"

namespace vinylorn {

class MonotonicClock;

// What readChar gives for a key that has no code page 437 form: a UTF-8
// caller's €, or bytes that are no UTF-8. The prompts refuse it with a beep.
constexpr int keyWithoutCp437Form = 256;

class Port {
 public:
  virtual ~Port() = default;
  // PortOpen. Throws Failure (code 68, device unavailable) when the line
  // cannot be set up. Opening an open port does nothing.
  virtual void open() = 0;
  // PortClose: releases the line but never hangs the caller up; the board
  // takes the call back. Closing a closed port does nothing.
  virtual void close() = 0;
  // PortPurgeInput: received characters are discarded.
  virtual void purgeInput() = 0;
  // PortDataWaiting: true when a character is waiting. Reads what the
  // connection has without blocking.
  virtual bool dataWaiting() = 0;
  // True when characters the port has already taken from the line wait to
  // be read: what a wait on pollDescriptor cannot see. Needs no look at the
  // line where the port keeps what it read.
  virtual bool inputHeld() { return dataWaiting(); }
  // PortReadChar: next character code 1..255 (or keyWithoutCp437Form), 0
  // when none is waiting.
  virtual int readChar() = 0;
  // PortCarrierLost: true once the caller is gone; false when not open.
  virtual bool carrierLost() = 0;
  // PortSendText: in order, whole. Once the carrier is lost the rest is dropped.
  // A caller that accepts nothing for the stall limit counts as gone. The
  // text may be held back to go out in large writes: a block (outputBlock)
  // at a time, or once the oldest of it has waited 20 ms.
  virtual void sendText(std::string_view text) = 0;
  // Writes out whatever sendText holds back. The door calls it before every
  // wait for the caller; the port itself before a transfer and on close.
  virtual void flush() = 0;
  // The most output one write carries, and so how much the door hands over
  // between looks for a stop key: a serial line takes seconds over a block
  // that a socket takes in microseconds.
  virtual std::size_t outputBlock() const { return 64 * 1024; }
  // Readable when input may be waiting; -1 when there is none to wait on.
  virtual int pollDescriptor() const = 0;
  // True when the line shows a hang-up only when asked (a modem's carrier
  // detect), never to a wait on pollDescriptor: a waiting door looks every
  // second.
  virtual bool carrierNeedsLooking() const { return false; }
  // The idle refresh: re-initialises a serial line without dropping it;
  // leaves a socket or stdio connection alone.
  virtual void refresh() {}
  // What a transfer program reaches the caller through while it runs; null
  // when there is no caller to reach. The port counts a caller the line
  // finds gone as a lost carrier.
  virtual std::unique_ptr<TransferLine> transferLine() = 0;
  // True for connections on which the door is a telnet server.
  virtual bool telnet() const { return false; }
  // Columns and rows of the caller's screen, when the connection reports them
  // (telnet window-size option, a pseudo-terminal's size).
  virtual std::optional<std::pair<int, int>> windowSize() const { return std::nullopt; }
  // Asked about once a second while output waits for the caller to take it;
  // true drops the rest of that output (the caller is still connected).
  virtual void setStallWatch(std::function<bool()> giveUp) { (void)giveUp; }
};

// Which connection a remote run uses, from the command-line options.
struct PortSettings {
  enum class Kind { Stdio, Socket, Listen, Connect, Tty, None } kind = Kind::None;
  int socketDescriptor = -1;  // Socket
  std::string address;        // Listen: [HOST:]PORT; Connect: HOST:PORT
  std::string device;         // Tty
  bool raw = false;           // Socket: telnet handling off
  int stallSeconds = 60;      // a caller that accepts no output this long is gone
};

// The stall limit is counted on clock, which outlives the port.
std::unique_ptr<Port> makeStdioPort(int stallSeconds, MonotonicClock& clock);
std::unique_ptr<Port> makeSocketPort(int descriptor, bool telnet, int stallSeconds, MonotonicClock& clock);
// Waits for one TCP connection (loopback unless a host is given) and serves it as telnet.
std::unique_ptr<Port> makeListeningPort(const std::string& address, int stallSeconds, MonotonicClock& clock);
// Connects out to a board that waits for its door; plain bytes.
std::unique_ptr<Port> makeConnectingPort(const std::string& address, int stallSeconds, MonotonicClock& clock);
std::unique_ptr<Port> makeTtyPort(const std::string& device, int stallSeconds, MonotonicClock& clock);

// True when the descriptor is a connected stream socket.
bool isConnectedSocket(int descriptor);

// Hang-up signals (SIGHUP, SIGTERM) set a flag that the ports report as a
// lost carrier; SIGPIPE is ignored so a closed connection is an error to
// handle. Installed once by main.
void installHangupHandlers();
bool hangupSignalled();
// Readable from the first hang-up signal on, so that a wait that began just
// before it still ends at once; -1 until the handlers are installed.
int hangupDescriptor();

}  // namespace vinylorn
