#include "nodelink/monitor_endpoint.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/failure.h"
#include "nodelink/monitor_protocol.h"
#include "platform/files.h"
#include "platform/local_screen.h"
#include "platform/retry_on_interrupt.h"
#include "platform/sysop_console.h"

namespace vinylorn {

namespace {

using Milliseconds = std::chrono::milliseconds;
constexpr std::uint64_t listenerTag = 0;
// More keys than a sysop types before the door reads them; a monitor that
// sends faster is not read until the door catches up.
constexpr std::size_t keysPerMonitor = 512;
constexpr std::size_t readSize = 4096;
constexpr int eventsPerPass = 32;

// Asked at every screen clear: compared field by field, not as the file's text.
bool sameExceptTime(NodeStatus a, const NodeStatus& b) {
  a.writtenAt = b.writtenAt;
  return a == b;
}

struct Attached {
  int id = 0;
  FileDescriptor descriptor;
  wire::MessageReader reader;
  std::string pending;        // output it has not taken yet
  std::uint64_t version = 0;  // of the newest screen handed to pending
  std::deque<std::string> keys;
  bool inShell = false;
  bool dropped = false;
  std::uint32_t interest = 0;
  Milliseconds lastProgress{0};
};

class SocketMonitorEndpoint final : public MonitorEndpoint {
 public:
  SocketMonitorEndpoint(MonitorEndpointSettings settings, Clock& wallClock, MonotonicClock& clock)
      : settings_(std::move(settings)), wallClock_(wallClock), clock_(clock), folder_(settings_.folder) {}

  // The socket goes before the monitors' connections do, so a monitor that
  // finds its connection closed can tell the end of the call from being
  // dropped while the call goes on.
  ~SocketMonitorEndpoint() override {
    if (listener_) {
      listener_ = FileDescriptor();
      folder_.removeNode(socketPath_);
    }
    monitors_.clear();
  }

  SocketMonitorEndpoint(const SocketMonitorEndpoint&) = delete;
  SocketMonitorEndpoint& operator=(const SocketMonitorEndpoint&) = delete;

  MonitorOpening open(const NodeStatus& status) override {
    if (listener_) return {};
    try {
      folder_.create();
      epoll_ = FileDescriptor(::epoll_create1(EPOLL_CLOEXEC));
      if (!epoll_) throwFileFailure(errno, 0, "create the monitor's wait set", settings_.folder.string());
      BoundSocket bound = folder_.bindNode(status.node);
      listener_ = std::move(bound.descriptor);
      socketPath_ = bound.path;
      watch(listener_.get(), listenerTag, EPOLLIN);
      startedAt_ = wallClock_.secondsSinceEpoch();
      pid_ = ::getpid();
      writeStatus(status);
    } catch (const Failure& failure) {
      if (listener_) {
        listener_ = FileDescriptor();
        folder_.removeNode(socketPath_);
      }
      return {failure.detail.empty() ? failure.what() : failure.detail,
              dynamic_cast<const FolderDistrusted*>(&failure) != nullptr,
              {}};
    }
    return {.problem = {}, .distrusted = false, .taken = takenBy(status.node)};
  }

  void publish(const NodeStatus& status) override {
    if (!listener_ || (published_ && sameExceptTime(*published_, withStamps(status)))) return;
    try {
      writeStatus(status);
    } catch (const Failure&) {
      // Only listings read it; it is written again at the next change.
    }
  }

  int pollDescriptor() const override { return listener_ ? epoll_.get() : -1; }

  // Between frames a call costs nothing, not even a look at the monitors;
  // with none attached, the screen is not made into a frame.
  void show(const LocalScreen& screen, bool force) override {
    if (!listener_) return;
    const Milliseconds now = clock_.elapsed();
    if (!force && lastFrame_ && now - *lastFrame_ < consoleFrameInterval) return;
    lastFrame_ = now;
    lookUnlessQuiet();
    if (!monitors_.empty() && screen.generation() != shownGeneration_) {
      std::string frame = wire::encodeMessage(wire::MessageType::Screen, wire::encodeScreen(screen));
      shownGeneration_ = screen.generation();
      if (frame != latest_) {
        latest_ = std::move(frame);
        ++latestVersion_;
      }
    }
    flushAll();
  }

  std::optional<MonitorKey> readKey() override {
    if (!listener_) return std::nullopt;
    service();
    for (std::size_t turn = 0; turn < monitors_.size(); ++turn) {
      Attached& monitor = monitors_[(nextReader_ + turn) % monitors_.size()];
      if (monitor.keys.empty()) continue;
      nextReader_ = (nextReader_ + turn + 1) % monitors_.size();
      MonitorKey key{monitor.id, std::move(monitor.keys.front())};
      monitor.keys.pop_front();
      updateInterest(monitor);
      return key;
    }
    return std::nullopt;
  }

  void waitEnded(bool readable) override {
    if (!listener_) return;
    if (readable)
      quietSince_.reset();
    else
      quietSince_ = clock_.elapsed();
  }

  std::optional<int> secondsUntilStallBound() const override {
    std::optional<int> soonest;
    const Milliseconds now = clock_.elapsed();
    for (const Attached& monitor : monitors_) {
      if (monitor.pending.empty() || monitor.inShell || monitor.dropped) continue;
      // The drop comes once the bound is passed: in the whole second after it.
      const Milliseconds left = monitor.lastProgress + std::chrono::seconds(settings_.stallSeconds) - now;
      const auto seconds = static_cast<int>(
          std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(left).count() + 1));
      if (!soonest || seconds < *soonest) soonest = seconds;
    }
    return soonest;
  }

  void flushKeys() override {
    if (!listener_) return;
    service();
    for (Attached& monitor : monitors_) {
      monitor.keys.clear();
      updateInterest(monitor);
    }
  }

  bool startShell(int id, const std::string& folder) override {
    if (!listener_) return false;
    service();
    Attached* monitor = find(id);
    if (!monitor) return false;
    hold(*monitor, wire::encodeMessage(wire::MessageType::Shell, folder));
    monitor->inShell = true;
    flush(*monitor);
    removeDropped();
    return find(id) != nullptr;
  }

  bool shellRunning(int id) override {
    if (!listener_) return false;
    service();
    const Attached* monitor = find(id);
    return monitor && monitor->inShell;
  }

 private:
  NodeStatus withStamps(NodeStatus status) const {
    status.pid = pid_;
    status.startedAt = startedAt_;
    status.writtenAt = wallClock_.secondsSinceEpoch();
    return status;
  }

  void writeStatus(const NodeStatus& status) {
    const NodeStatus stamped = withStamps(status);
    folder_.writeStatus(socketPath_, stamped);
    published_ = stamped;
  }

  // When a live door has the node's first name, who it is and how this door
  // is named instead; empty otherwise.
  std::string takenBy(int node) const {
    const std::string name = nodeNameOf(socketPath_);
    if (name == std::to_string(node)) return {};
    std::string other = "another door";
    try {
      if (const std::optional<NodeStatus> first =
              folder_.readStatus(socketPath_.parent_path() / ("node" + std::to_string(node) + ".sock")))
        other += " (pid " + std::to_string(first->pid) + ", caller " + first->callerName + ")";
    } catch (const Failure&) {
      // Named without its figures.
    }
    return "node " + std::to_string(node) + " is taken by " + other + "; this door is node " + name + " (" +
           socketPath_.string() + ")";
  }

  void watch(int descriptor, std::uint64_t tag, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.u64 = tag;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, descriptor, &event);
  }

  // Everything waiting, without waiting: knocks, keys, output taken.
  void service() {
    lookUnlessQuiet();
    flushAll();
  }

  void lookUnlessQuiet() {
    if (!quietSince_ || clock_.elapsed() - *quietSince_ >= consoleFrameInterval) look();
  }

  void flushAll() {
    for (Attached& monitor : monitors_) flush(monitor);
    removeDropped();
  }

  void look() {
    quietSince_.reset();
    std::array<epoll_event, eventsPerPass> events{};
    const int ready = ::epoll_wait(epoll_.get(), events.data(), eventsPerPass, 0);
    for (int i = 0; i < ready; ++i) {
      const epoll_event& event = events[static_cast<std::size_t>(i)];
      if (event.data.u64 == listenerTag) {
        acceptAll();
        continue;
      }
      Attached* monitor = find(static_cast<int>(event.data.u64));
      if (!monitor) continue;
      if (event.events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) receive(*monitor);
      // Gone with its keys not yet read: its queue has no room to read into.
      if (event.events & (EPOLLHUP | EPOLLERR)) monitor->dropped = true;
    }
  }

  void acceptAll() {
    for (;;) {
      FileDescriptor descriptor(retryOnInterrupt(
          [this] { return ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }));
      if (!descriptor) {
        // Out of descriptors: stop listening until a monitor goes, or the
        // waiting knock would wake the door for ever.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED) pauseListening(true);
        if (errno == ECONNABORTED) continue;
        return;
      }
      ucred peer{};
      socklen_t size = sizeof peer;
      if (::getsockopt(descriptor.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) < 0 ||
          !peerMayAttach(peer.uid, ::geteuid()))
        continue;
      Attached monitor;
      monitor.id = nextId_++;
      monitor.interest = EPOLLIN | EPOLLRDHUP;
      watch(descriptor.get(), static_cast<std::uint64_t>(monitor.id), monitor.interest);
      monitor.descriptor = std::move(descriptor);
      monitors_.push_back(std::move(monitor));
    }
  }

  void pauseListening(bool paused) {
    if (paused == listeningPaused_) return;
    listeningPaused_ = paused;
    epoll_event event{};
    event.events = paused ? 0u : static_cast<std::uint32_t>(EPOLLIN);
    event.data.u64 = listenerTag;
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, listener_.get(), &event);
  }

  void receive(Attached& monitor) {
    std::array<char, readSize> buffer{};
    while (!monitor.dropped && monitor.keys.size() < keysPerMonitor) {
      const ssize_t count = retryOnInterrupt(
          [&] { return ::recv(monitor.descriptor.get(), buffer.data(), buffer.size(), MSG_DONTWAIT); });
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (count <= 0) {
        monitor.dropped = true;
        break;
      }
      monitor.reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
      takeMessages(monitor);
    }
    updateInterest(monitor);
  }

  // Keys, and the end of a shell; anything else is no monitor of ours.
  void takeMessages(Attached& monitor) {
    while (std::optional<wire::Message> message = monitor.reader.next()) {
      if (message->type == wire::MessageType::Key && wire::isKeyPayload(message->payload)) {
        if (!monitor.inShell) monitor.keys.push_back(std::move(message->payload));
      } else if (message->type == wire::MessageType::ShellEnded && message->payload.empty()) {
        monitor.inShell = false;
      } else {
        monitor.dropped = true;
        return;
      }
    }
    if (monitor.reader.broken()) monitor.dropped = true;
  }

  void hold(Attached& monitor, std::string_view bytes) {
    if (monitor.pending.empty()) monitor.lastProgress = clock_.elapsed();
    monitor.pending += bytes;
  }

  void flush(Attached& monitor) {
    if (monitor.dropped) return;
    // Behind: only the newest screen, once what it is taking is taken.
    if (monitor.pending.empty() && !monitor.inShell && monitor.version != latestVersion_ && !latest_.empty()) {
      hold(monitor, latest_);
      monitor.version = latestVersion_;
    }
    while (!monitor.pending.empty()) {
      const ssize_t count = retryOnInterrupt([&] {
        return ::send(monitor.descriptor.get(), monitor.pending.data(), monitor.pending.size(),
                      MSG_DONTWAIT | MSG_NOSIGNAL);
      });
      if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (count <= 0) {
        monitor.dropped = true;
        return;
      }
      monitor.pending.erase(0, static_cast<std::size_t>(count));
      monitor.lastProgress = clock_.elapsed();
    }
    // A monitor in its shell reads nothing until the shell ends.
    if (!monitor.pending.empty() && !monitor.inShell &&
        clock_.elapsed() - monitor.lastProgress > std::chrono::seconds(settings_.stallSeconds)) {
      monitor.dropped = true;
      return;
    }
    updateInterest(monitor);
  }

  void updateInterest(Attached& monitor) {
    if (monitor.dropped) return;
    std::uint32_t interest = EPOLLRDHUP;
    if (monitor.keys.size() < keysPerMonitor) interest |= EPOLLIN;
    if (!monitor.pending.empty()) interest |= EPOLLOUT;
    if (interest == monitor.interest) return;
    monitor.interest = interest;
    epoll_event event{};
    event.events = interest;
    event.data.u64 = static_cast<std::uint64_t>(monitor.id);
    ::epoll_ctl(epoll_.get(), EPOLL_CTL_MOD, monitor.descriptor.get(), &event);
  }

  void removeDropped() {
    const auto gone = std::remove_if(monitors_.begin(), monitors_.end(), [this](const Attached& monitor) {
      if (!monitor.dropped) return false;
      ::epoll_ctl(epoll_.get(), EPOLL_CTL_DEL, monitor.descriptor.get(), nullptr);
      return true;
    });
    if (gone == monitors_.end()) return;
    monitors_.erase(gone, monitors_.end());
    nextReader_ = 0;
    // The next monitor gets the screen as it will be then, not as it was.
    if (monitors_.empty()) {
      latest_.clear();
      shownGeneration_.reset();
    }
    pauseListening(false);
  }

  Attached* find(int id) {
    auto found = std::find_if(monitors_.begin(), monitors_.end(),
                              [id](const Attached& monitor) { return monitor.id == id && !monitor.dropped; });
    return found == monitors_.end() ? nullptr : &*found;
  }

  MonitorEndpointSettings settings_;
  Clock& wallClock_;
  MonotonicClock& clock_;
  FileDescriptor epoll_;
  FileDescriptor listener_;
  bool listeningPaused_ = false;
  MonitorFolder folder_;
  std::filesystem::path socketPath_;
  long long startedAt_ = 0;
  // Asked once: every change of the status would ask again.
  pid_t pid_ = 0;
  std::optional<NodeStatus> published_;
  std::vector<Attached> monitors_;
  int nextId_ = 1;
  std::size_t nextReader_ = 0;
  std::string latest_;  // the newest screen as a message
  std::uint64_t latestVersion_ = 0;
  std::optional<std::uint64_t> shownGeneration_;  // of the screen in latest_
  std::optional<Milliseconds> lastFrame_;
  // When the door's last wait found nothing for the endpoint, until a look.
  std::optional<Milliseconds> quietSince_;
};

class NoMonitorEndpoint final : public MonitorEndpoint {
 public:
  MonitorOpening open(const NodeStatus&) override { return {}; }
  void publish(const NodeStatus&) override {}
  int pollDescriptor() const override { return -1; }
  void show(const LocalScreen&, bool) override {}
  std::optional<MonitorKey> readKey() override { return std::nullopt; }
  void flushKeys() override {}
  void waitEnded(bool) override {}
  std::optional<int> secondsUntilStallBound() const override { return std::nullopt; }
  bool startShell(int, const std::string&) override { return false; }
  bool shellRunning(int) override { return false; }
};

}  // namespace

std::unique_ptr<MonitorEndpoint> makeMonitorEndpoint(MonitorEndpointSettings settings, Clock& wallClock,
                                                     MonotonicClock& clock) {
  return std::make_unique<SocketMonitorEndpoint>(std::move(settings), wallClock, clock);
}

std::unique_ptr<MonitorEndpoint> makeNoMonitorEndpoint() { return std::make_unique<NoMonitorEndpoint>(); }

}  // namespace vinylorn
