#include "platform/stream_port.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include "core/failure.h"
#include "platform/retry_on_interrupt.h"
#include "platform/transfer_line.h"

namespace vinylorn {

namespace {

bool isSocket(int descriptor) {
  struct stat status {};
  return fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
}

// The largest packet a TCP connection sends, or 0 for any other socket.
std::size_t segmentSize(int socket) {
  int size = 0;
  socklen_t length = sizeof size;
  if (getsockopt(socket, IPPROTO_TCP, TCP_MAXSEG, &size, &length) != 0 || size <= 0) return 0;
  return static_cast<std::size_t>(size);
}

bool wouldBlock(int errnoValue) { return errnoValue == EAGAIN || errnoValue == EWOULDBLOCK; }

// Input drained by one purge at most, so a flooding caller cannot hold it.
constexpr int maxPurgeReads = 64;

// How often output that waits for the caller asks the door whether to go on.
constexpr std::chrono::milliseconds watchInterval{1000};

// Output goes out in writes of the port's block, and is never held longer
// than holdLimit while the door is busy: one write per screenful or so
// instead of one per print, and a caller who never sees output late.
constexpr std::chrono::milliseconds holdLimit{20};

// Bytes the door has written that the other side has not taken yet, as far
// as the door can see: a terminal's output queue, what waits in a pipe, a
// socket's unsent and unacknowledged bytes. nullopt where it cannot tell.
std::optional<int> bytesNotTaken(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return std::nullopt;
  unsigned long request = 0;
  if (S_ISFIFO(status.st_mode))
    request = FIONREAD;  // on the writing end too: what the reader has not read
  else if (S_ISSOCK(status.st_mode) || isatty(descriptor))
    request = TIOCOUTQ;  // SIOCOUTQ on a socket
  else
    return std::nullopt;
  int count = 0;
  if (ioctl(descriptor, request, &count) != 0) return std::nullopt;
  return count;
}

// A board may stop relaying the moment the door exits: before the door lets
// go of the line it waits, a little while at most, for the caller's side to
// take what was written.
constexpr int drainLooks = 200;
constexpr int drainLookMilliseconds = 10;

void waitUntilTaken(int descriptor) {
  for (int look = 0; look < drainLooks; ++look) {
    const std::optional<int> waiting = bytesNotTaken(descriptor);
    if (!waiting || *waiting <= 0) return;
    poll(nullptr, 0, drainLookMilliseconds);
  }
}

}  // namespace

void throwPortFailure(int errnoValue, std::string_view operation, std::string_view line) {
  throw Failure(code::deviceUnavailable, portFailureLocation, systemErrorDetail(errnoValue, operation, line));
}

std::optional<std::pair<int, int>> terminalWindowSize(int descriptor) {
  winsize size{};
  if (ioctl(descriptor, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return std::pair<int, int>{size.ws_col, size.ws_row};
}

NonBlockingScope::NonBlockingScope(int descriptor) : descriptor_(descriptor), savedFlags_(fcntl(descriptor, F_GETFL)) {
  if (savedFlags_ >= 0 && !(savedFlags_ & O_NONBLOCK)) fcntl(descriptor_, F_SETFL, savedFlags_ | O_NONBLOCK);
}

NonBlockingScope::~NonBlockingScope() {
  if (savedFlags_ < 0 || (savedFlags_ & O_NONBLOCK)) return;
  int savedErrno = errno;
  fcntl(descriptor_, F_SETFL, savedFlags_);
  errno = savedErrno;
}

StreamPort::StreamPort(int stallSeconds, MonotonicClock& clock, bool telnet, std::size_t block)
    : stallSeconds_(stallSeconds > 0 ? stallSeconds : 1),
      block_(block),
      clock_(clock),
      codec_(telnet ? std::make_unique<TelnetCodec>() : nullptr) {}

void StreamPort::open() {
  lookedEmpty_.reset();
  if (open_) return;
  line_ = openLine();
  open_ = true;
  if (line_.input < 0 || line_.output < 0) {
    // The caller never came (a hang-up signal while we waited for one).
    lost_ = true;
    return;
  }
  inputIsSocket_ = isSocket(line_.input);
  outputIsSocket_ = isSocket(line_.output);
  segment_ = outputIsSocket_ ? segmentSize(line_.output) : 0;
  sendAnswers();
}

void StreamPort::close() {
  if (!open_) return;
  flush();
  if (!gone() && line_.output >= 0) waitUntilTaken(line_.output);
  open_ = false;
  closeLine();
}

void StreamPort::purgeInput() {
  lookedEmpty_.reset();
  drainedAt_.reset();
  for (int reads = 0; reads < maxPurgeReads && fill(); ++reads) {
    received_.clear();
    readPosition_ = 0;
  }
  received_.clear();
  readPosition_ = 0;
}

bool StreamPort::dataWaiting() {
  lookedEmpty_.reset();
  if (!open_ || carrierLost()) return false;
  return buffered() > 0;
}

int StreamPort::readChar() {
  if (!open_) return 0;
  // The look for a hang-up just before, in the same millisecond, found
  // nothing to read: a key that came since is read at the next pass.
  const bool justLooked = lookedEmpty_ == clock_.elapsed();
  lookedEmpty_.reset();
  // The read that brought the last key took all the line held, in this
  // millisecond, and no look came since: a look for the next key would find
  // nothing new either (the screen drawn right after its key). Output in
  // between changes nothing of what came in.
  const bool justDrained = drainedAt_ == clock_.elapsed();
  if (buffered() == 0 && !justLooked && !justDrained) fill();
  if (buffered() == 0) return 0;
  return static_cast<unsigned char>(received_[readPosition_++]);
}

bool StreamPort::carrierLost() {
  lookedEmpty_.reset();
  drainedAt_.reset();
  if (!open_) return false;
  if (gone()) return true;
  // Asked often by a busy door: held output is not left waiting meanwhile.
  writeIfDue();
  // A hang-up shows at once, also while the caller's last keys are unread.
  pollfd line{line_.input, POLLIN | POLLRDHUP, 0};
  const int ready = poll(&line, 1, 0);
  if (ready == 0 && buffered() == 0) lookedEmpty_ = clock_.elapsed();
  if (ready > 0) {
    if (line.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) {
      lost_ = true;
    } else if (buffered() == 0) {
      fill();  // end of file on anything else shows on a read
    }
  }
  return lost_;
}

void StreamPort::sendText(std::string_view text) {
  lookedEmpty_.reset();
  if (!open_ || text.empty() || gone()) return;
  // What the door's watch gave up on takes the rest of this text with it.
  while (!text.empty()) {
    // A whole block that needs no escaping goes from the door's text,
    // uncopied, after what is held.
    const std::string_view block = text.substr(0, block_);
    if (block.size() == block_ && (!codec_ || codec_->passesUnchanged(block))) {
      if (!writeHeld() || !writeAll(block)) return;
      text.remove_prefix(block_);
      continue;
    }
    const std::string_view piece = text.substr(0, block_ - held_.size());
    text.remove_prefix(piece.size());
    if (held_.empty()) heldSince_ = clock_.elapsed();
    if (codec_)
      held_.keep(codec_->sendInto(piece, held_.room(TelnetCodec::roomFor(piece.size()))));
    else
      held_.append(piece);
    if (held_.size() >= block_ && !(text.empty() ? writeHeld() : writeHeldPackets())) return;
  }
  writeIfDue();
}

void StreamPort::flush() {
  lookedEmpty_.reset();
  if (!open_) return;
  if (codec_) held_.keep(codec_->endTextInto(held_.room(1)));
  writeHeld();
}

int StreamPort::pollDescriptor() const { return open_ ? line_.input : -1; }

std::optional<std::pair<int, int>> StreamPort::windowSize() const {
  return codec_ ? codec_->windowSize() : std::nullopt;
}

std::unique_ptr<TransferLine> StreamPort::transferLine() {
  if (!open_) return nullptr;
  flush();
  if (gone()) return nullptr;
  LineWatch watch{stallSeconds_, [this] { return lineDropped(); }, [this] { lost_ = true; }};
  if (codec_) return makeTelnetRelay(line_.input, *codec_, std::move(watch), clock_);
  return makeDirectLine(line_.input, line_.output, std::move(watch), clock_);
}

bool StreamPort::gone() {
  if (!lost_ && (hangupSignalled() || lineDropped())) lost_ = true;
  return lost_;
}

bool StreamPort::fill() {
  if (!open_ || lost_) return false;
  char buffer[4096];
  for (;;) {
    ssize_t count = readSome(buffer, sizeof buffer);
    if (count > 0) {
      drainedAt_.reset();
      if (static_cast<std::size_t>(count) < sizeof buffer) drainedAt_ = clock_.elapsed();
      deliver({buffer, static_cast<std::size_t>(count)});
      return true;
    }
    if (count < 0 && wouldBlock(errno)) return false;
    // Not retryOnInterrupt: a read the hang-up signal cut short ends here.
    if (count < 0 && interruptedBySignal() && !hangupSignalled()) continue;
    // End of file, a reset, EIO from a hung-up terminal, a hang-up signal.
    lost_ = true;
    return false;
  }
}

void StreamPort::deliver(std::string_view bytes) {
  if (buffered() == 0) {
    received_.clear();
    readPosition_ = 0;
  }
  if (!codec_) {
    received_.append(bytes);
    return;
  }
  codec_->receive(bytes, received_);
  sendAnswers();
}

// The codec's answers to the caller's option requests go out at once, after
// what the door sent before them.
void StreamPort::sendAnswers() {
  std::string answers = codec_ ? codec_->takeOutput() : std::string();
  if (answers.empty()) return;
  held_.keep(codec_->endTextInto(held_.room(1)));
  held_.append(answers);
  writeHeld();
}

void StreamPort::writeIfDue() {
  if (!held_.empty() && clock_.elapsed() - heldSince_ >= holdLimit) writeHeld();
}

bool StreamPort::writeHeld() {
  if (held_.empty()) return true;
  const bool whole = writeAll(held_.view());
  held_.clear();
  return whole;
}

// A write that ends in a part-filled packet sends that packet on its own,
// and the next write starts another: with blocks of whole packets, a screen
// goes out in as few packets (and wake-ups of the caller's side) as one
// write of it would make.
bool StreamPort::writeHeldPackets() {
  const std::size_t whole = segment_ == 0 ? held_.size() : held_.size() - held_.size() % segment_;
  if (whole == 0 || whole == held_.size()) return writeHeld();
  const bool written = writeAll(held_.view().substr(0, whole));
  if (written)
    held_.dropFront(whole);
  else
    held_.clear();
  return written;
}

bool StreamPort::writeAll(std::string_view bytes) {
  const auto stall = std::chrono::seconds(stallSeconds_);
  auto deadline = clock_.elapsed() + stall;
  // Once the door gave up on output, the next write that has to wait asks again at once.
  auto nextWatch = clock_.elapsed() + (watchGaveUp_ ? std::chrono::milliseconds{0} : watchInterval);
  auto watchGivesUp = [&] {
    if (!giveUp_ || clock_.elapsed() < nextWatch) return false;
    watchGaveUp_ = giveUp_();
    nextWatch = clock_.elapsed() + watchInterval;
    return watchGaveUp_;
  };
  while (!bytes.empty() && !lost_) {
    if (hangupSignalled()) break;
    ssize_t count = writeSome(bytes.data(), bytes.size());
    if (count > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(count));
      deadline = clock_.elapsed() + stall;
      continue;
    }
    // Not retryOnInterrupt: the loop looks for a hang-up before each write.
    if (count < 0 && interruptedBySignal()) continue;
    if (count < 0 && wouldBlock(errno)) {
      // The caller is not reading: wait for room, but not past the stall
      // limit, and in slices short enough for the door's watch to run. The
      // rest of output the door gives up on is dropped; the caller is still there.
      if (watchGivesUp()) return false;
      auto left = deadline - clock_.elapsed();
      if (left.count() <= 0) break;
      if (!clock_.waitForRoom(line_.output, std::min(left, watchInterval) + std::chrono::milliseconds{1})) break;
      continue;
    }
    break;  // EPIPE, ECONNRESET, EIO: the caller is gone
  }
  if (bytes.empty()) return true;
  lost_ = true;
  return false;
}

ssize_t StreamPort::readSome(char* buffer, std::size_t size) {
  if (inputIsSocket_) return recv(line_.input, buffer, size, MSG_DONTWAIT);
  NonBlockingScope nonBlocking(line_.input);
  return read(line_.input, buffer, size);
}

ssize_t StreamPort::writeSome(const char* bytes, std::size_t size) {
  if (outputIsSocket_) return send(line_.output, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  NonBlockingScope nonBlocking(line_.output);
  return write(line_.output, bytes, size);
}

}  // namespace vinylorn
