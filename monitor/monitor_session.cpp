#include "monitor/monitor_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/port.h"
#include "platform/retry_on_interrupt.h"

namespace vinylorn {

namespace {

constexpr std::uint8_t noticeAttribute = 0x1F;  // bright white on blue
constexpr std::uint8_t plainAttribute = 0x07;
// Keys the door has not taken while busy (a transfer); more are not kept, so
// the monitor itself never waits on the door.
constexpr std::size_t outgoingLimit = 4096;

// An empty handler and not SIG_IGN, because an ignored signal stays ignored across exec and the
// shell would inherit that.
extern "C" void leaveToTheShell(int) {}

// While the sysop's shell has the terminal, Ctrl-C and Ctrl-\ are the
// shell's: the monitor only notes them. A caught signal is the default
// again in the shell itself.
class ShellSignals {
 public:
  ShellSignals() {
    struct sigaction noted {};
    noted.sa_handler = leaveToTheShell;
    sigemptyset(&noted.sa_mask);
    sigaction(SIGINT, &noted, &interrupt_);
    sigaction(SIGQUIT, &noted, &quit_);
  }
  ~ShellSignals() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  ShellSignals(const ShellSignals&) = delete;
  ShellSignals& operator=(const ShellSignals&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

void tell(int terminal, const std::string& text) {
  if (terminal < 0) return;
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count =
        retryOnInterrupt([&] { return ::write(terminal, text.data() + written, text.size() - written); });
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

// Fills the whole row: short text is padded with blanks so nothing of the frame shows through, and
// text past the last column is cut. Rows and columns count from 1.
void printRow(LocalScreen& screen, int row, std::string_view text, std::uint8_t attribute) {
  for (int column = 1; column <= LocalScreen::columns; ++column) {
    const auto at = static_cast<std::size_t>(column - 1);
    screen.putCell(row, column, at < text.size() ? static_cast<unsigned char>(text[at]) : ' ', attribute);
  }
}

void drawTooSmall(LocalScreen& screen, int columns, int rows) {
  for (int row = 1; row <= LocalScreen::rows; ++row) printRow(screen, row, "", plainAttribute);
  printRow(screen, 1, "This terminal is " + std::to_string(columns) + "x" + std::to_string(rows) + ";", plainAttribute);
  printRow(screen, 2, "the monitor needs 80x25.", plainAttribute);
  screen.setCursorVisible(false);
}

}  // namespace

MonitorSession::MonitorSession(int connection, SysopConsole& console, ProcessRunner& processes, MonotonicClock& clock,
                               SessionSettings settings)
    : connection_(connection),
      console_(console),
      processes_(processes),
      clock_(clock),
      settings_(std::move(settings)) {}

SessionEnd MonitorSession::run() {
  noticeEnds_ = clock_.elapsed() + settings_.noticeTime;
  for (;;) {
    if (hangupSignalled() || console_.terminalLost()) return SessionEnd::TerminalLost;
    if (std::optional<SessionEnd> end = takeKeys()) return *end;
    if (!flushOutgoing()) return ended();
    const std::optional<std::pair<int, int>> size = settings_.terminalSize();
    if (size != shownSize_) {
      shownSize_ = size;
      dirty_ = true;
    }
    if (noticeShown_ && !noticeShowing()) dirty_ = true;
    if (dirty_) {
      compose();
      console_.update(displayed_, true);
      dirty_ = false;
    }
    const short connectionEvents = outgoing_.empty() ? POLLIN : POLLIN | POLLOUT;
    std::array<pollfd, 2> waits{pollfd{connection_, connectionEvents, 0}, pollfd{console_.pollDescriptor(), POLLIN, 0}};
    // A signal ends the wait on purpose: the loop looks for a hang-up first.
    if (::poll(waits.data(), waits.size(), waitMilliseconds()) < 0 && !interruptedBySignal())
      return SessionEnd::TerminalLost;
    if ((waits[0].revents & ~POLLOUT) != 0) {
      if (std::optional<SessionEnd> end = receive()) return *end;
    }
  }
}

std::optional<SessionEnd> MonitorSession::takeKeys() {
  for (std::string key = console_.readKey(); !key.empty(); key = console_.readKey()) {
    if (noticeShowing()) noticeEnds_ = clock_.elapsed();
    if (key.size() == 1 && key[0] == settings_.detachKey) {
      flushOutgoing();  // the keys before it still count
      return SessionEnd::Detached;
    }
    queue(wire::MessageType::Key, key);
  }
  return std::nullopt;
}

std::optional<SessionEnd> MonitorSession::receive() {
  std::array<char, 16384> buffer{};
  const ssize_t count =
      retryOnInterrupt([&] { return ::recv(connection_, buffer.data(), buffer.size(), MSG_DONTWAIT); });
  if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::nullopt;
  if (count <= 0) return ended();
  reader_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  while (std::optional<wire::Message> message = reader_.next()) {
    if (message->type == wire::MessageType::Screen && wire::decodeScreen(message->payload, frame_)) {
      sawScreen_ = true;
      dirty_ = true;
    } else if (message->type == wire::MessageType::Shell) {
      runShell(message->payload);
    } else {
      return SessionEnd::Broken;
    }
  }
  if (reader_.broken()) return SessionEnd::Broken;
  return std::nullopt;
}

void MonitorSession::runShell(const std::string& folder) {
  console_.suspend();
  const int terminal = console_.terminalDescriptor();
  tell(terminal, "vinylorn-monitor: your shell, in " + folder + "; the caller waits until you leave it.\r\n");
  const FileDescriptor back(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (::chdir(folder.c_str()) != 0)
    tell(terminal, "vinylorn-monitor: cannot enter " + folder + " (" + std::strerror(errno) +
                       "); the shell starts in " + std::filesystem::current_path().string() + ".\r\n");
  {
    const ShellSignals shellsSignals;
    processes_.run(settings_.shell, {terminal, terminal, terminal}, {});
  }
  if (back && ::fchdir(back.get()) != 0)
    tell(terminal, "vinylorn-monitor: cannot go back to the folder it started in.\r\n");
  console_.resume();
  queue(wire::MessageType::ShellEnded, "");
  dirty_ = true;
}

void MonitorSession::queue(wire::MessageType type, std::string_view payload) {
  if (type == wire::MessageType::Key && outgoing_.size() >= outgoingLimit) {
    // Keys wait in the socket first; only those it has no room for are kept here.
    flushOutgoing();
    if (outgoing_.size() >= outgoingLimit) return;
  }
  outgoing_ += wire::encodeMessage(type, payload);
}

bool MonitorSession::flushOutgoing() {
  while (!outgoing_.empty()) {
    const ssize_t count = retryOnInterrupt(
        [this] { return ::send(connection_, outgoing_.data(), outgoing_.size(), MSG_DONTWAIT | MSG_NOSIGNAL); });
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (count <= 0) return false;
    outgoing_.erase(0, static_cast<std::size_t>(count));
  }
  return true;
}

SessionEnd MonitorSession::ended() const {
  if (!sawScreen_) return SessionEnd::Refused;
  return settings_.nodeGoesOn() ? SessionEnd::Dropped : SessionEnd::CallEnded;
}

void MonitorSession::compose() {
  for (int row = 1; row <= LocalScreen::rows; ++row) {
    for (int column = 1; column <= LocalScreen::columns; ++column) {
      const LocalScreen::Cell cell = frame_.cell(row, column);
      // The low byte is the character and the next one the attribute: 0x1F41 is 'A' in 0x1F.
      displayed_.putCell(row, column, static_cast<unsigned char>(cell & 0xFF), static_cast<std::uint8_t>(cell >> 8));
    }
  }
  displayed_.setCursor(frame_.cursorRow(), frame_.cursorColumn());
  displayed_.setCursorVisible(frame_.cursorVisible());
  // Stays false when the terminal is too small, so waitMilliseconds() sets no timer for a notice
  // that is not on screen.
  noticeShown_ = false;
  if (shownSize_ && (shownSize_->first < LocalScreen::columns || shownSize_->second < LocalScreen::rows)) {
    drawTooSmall(displayed_, shownSize_->first, shownSize_->second);
    return;
  }
  if (!sawScreen_) printRow(displayed_, 1, "Waiting for the node's screen ...", plainAttribute);
  if (noticeShowing()) {
    printRow(displayed_, LocalScreen::rows, " " + settings_.notice, noticeAttribute);
    noticeShown_ = true;
  }
}

bool MonitorSession::noticeShowing() const { return !settings_.notice.empty() && clock_.elapsed() < noticeEnds_; }

int MonitorSession::waitMilliseconds() const {
  if (!noticeShown_) return -1;
  const std::chrono::milliseconds left = noticeEnds_ - clock_.elapsed();
  return static_cast<int>(std::max<long long>(0, left.count()) + 1);
}

}  // namespace vinylorn
