// What the descriptor-based caller connections share: a receive buffer filled
// without blocking, output held back to go out in large writes, whole writes
// bounded by the stall limit, carrier loss from end of file, a reset, a
// hang-up signal or the line itself. Private to the platform layer (and its
// tests and benchmarks).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/output_buffer.h"
#include "platform/port.h"
#include "platform/telnet_codec.h"

namespace vinylorn {

// Location code of a caller's line that cannot be set up.
inline constexpr int portFailureLocation = 90;

// Throws Failure (device unavailable) naming the operation, the line and errno.
[[noreturn]] void throwPortFailure(int errnoValue, std::string_view operation, std::string_view line);

class StreamPort : public Port {
 public:
  void open() final;
  void close() final;
  void purgeInput() final;
  bool dataWaiting() final;
  bool inputHeld() final { return open_ && buffered() > 0; }
  int readChar() final;
  bool carrierLost() final;
  void sendText(std::string_view text) final;
  void flush() final;
  std::size_t outputBlock() const final { return block_; }
  int pollDescriptor() const final;
  bool telnet() const final { return codec_ != nullptr; }
  std::optional<std::pair<int, int>> windowSize() const override;
  void setStallWatch(std::function<bool()> giveUp) final { giveUp_ = std::move(giveUp); }
  // With telnet, a relay through the codec; otherwise the line itself.
  std::unique_ptr<TransferLine> transferLine() final;

 protected:
  // block: the most one write carries (outputBlock).
  StreamPort(int stallSeconds, MonotonicClock& clock, bool telnet, std::size_t block = 64 * 1024);

  struct Line {
    int input = -1;
    int output = -1;
  };
  // Sets the line up (again, after a close) and returns its descriptors.
  // Throws Failure when it cannot.
  virtual Line openLine() = 0;
  // Gives the line back as it was found; never hangs the caller up.
  virtual void closeLine() {}
  // True when the line itself reports the caller gone (modem carrier down).
  virtual bool lineDropped() { return false; }

  TelnetCodec* codec() { return codec_.get(); }
  bool isOpen() const { return open_; }

 private:
  bool gone();
  bool fill();
  void deliver(std::string_view bytes);
  void sendAnswers();
  void writeIfDue();
  bool writeHeld();
  // With more of the door's text to come: what is held up to its last whole
  // packet, keeping the rest back to go out at the front of the next write.
  bool writeHeldPackets();
  // False when not all of it went: the caller is gone, or the door's watch
  // gave up on it.
  bool writeAll(std::string_view bytes);
  // One read or write that never blocks: the byte count, 0 at end of file,
  // or -1 with errno (EAGAIN: nothing now).
  ssize_t readSome(char* buffer, std::size_t size);
  ssize_t writeSome(const char* bytes, std::size_t size);
  std::size_t buffered() const { return received_.size() - readPosition_; }

  int stallSeconds_;
  std::size_t block_;
  // A TCP connection's packet size (0: not TCP).
  std::size_t segment_ = 0;
  MonotonicClock& clock_;
  std::function<bool()> giveUp_;
  bool watchGaveUp_ = false;
  std::unique_ptr<TelnetCodec> codec_;
  Line line_;
  bool open_ = false;
  bool lost_ = false;
  bool inputIsSocket_ = false;
  bool outputIsSocket_ = false;
  std::string received_;
  std::size_t readPosition_ = 0;
  // When carrierLost last found nothing to read, if no other call came since.
  std::optional<std::chrono::milliseconds> lookedEmpty_;
  // When the last read took less than it asked for (all the line held), if
  // no look at the line came since.
  std::optional<std::chrono::milliseconds> drainedAt_;
  OutputBuffer held_;  // sent by the door, not yet written
  std::chrono::milliseconds heldSince_{0};
};

// The --stdio connection on other descriptors than standard input and output
// (benchmarks and tests stand a pipe in for the board).
std::unique_ptr<Port> makeStdioPortOn(int input, int output, int stallSeconds, MonotonicClock& clock);

// Columns and rows of the terminal on descriptor, when it reports a size.
std::optional<std::pair<int, int>> terminalWindowSize(int descriptor);

// Makes a descriptor non-blocking for one operation and puts its flags back,
// because the open file description is shared with the board and with the
// transfer programs that inherit it.
class NonBlockingScope {
 public:
  explicit NonBlockingScope(int descriptor);
  ~NonBlockingScope();
  NonBlockingScope(const NonBlockingScope&) = delete;
  NonBlockingScope& operator=(const NonBlockingScope&) = delete;

 private:
  int descriptor_;
  int savedFlags_;
};

}  // namespace vinylorn
