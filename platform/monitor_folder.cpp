/*
 * Names, probes, lists and clears the Unix sockets of running doors and keeps a small text file
 * beside each. bindNode and liveSockets both work under FolderLock and ask probeSocket whether a
 * socket still has a listener, removing it only when it is Stale. Both need the folder to exist,
 * so create comes first. Status text goes out through writeNodeStatus and comes back through
 * parseNodeStatus without the lock, because a rename swaps the file whole.
 */
#include "platform/monitor_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "core/failure.h"

namespace vinylorn {

namespace {

constexpr int folderLocation = 0;
// Connections that may wait to be accepted; beyond them a non-blocking connect fails, which
// probeSocket counts as Live.
constexpr int listenQueue = 16;
constexpr int namesPerNode = 100;

// One line per field; a value never holds a line end.
std::string line(std::string_view key, std::string_view value) {
  std::string text(key);
  text += ' ';
  // A line end inside the value would start a new entry for parseNodeStatus, so it becomes a
  // blank: "a\nnode 9" goes out as "a node 9".
  for (char c : value) text += (c == '\n' || c == '\r') ? ' ' : c;
  return text + '\n';
}

// The whole text must be a decimal number that fits: "-5" gives -5, while "", "+5", "12x" and an
// overflowing figure give nothing.
std::optional<long long> number(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int get() const { return descriptor_; }
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

// Held while sockets are named, tested and removed, so a door replacing a
// stale socket and a listing cleaning up never take each other's live one.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (folder_.get() < 0) throwFileFailure(errno, folderLocation, "open monitor folder", folder.string());
    // flock waits until the other holder is done, and a signal only restarts the wait. Closing
    // folder_ gives the lock up, so it lasts as long as this object.
    while (::flock(folder_.get(), LOCK_EX) < 0) {
      if (errno != EINTR) throwFileFailure(errno, folderLocation, "lock monitor folder", folder.string());
    }
  }

 private:
  Descriptor folder_;
};

sockaddr_un addressOf(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = socket.string();
  // The terminating NUL must fit too: with the 108 bytes Linux gives sun_path, a path of 107 bytes
  // passes and one of 108 throws.
  if (text.size() >= sizeof address.sun_path)
    throw Failure(code::badFileName, folderLocation,
                  "monitor socket path longer than " + std::to_string(sizeof address.sun_path - 1) +
                      " bytes: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool isSocketFile(const std::filesystem::path& path) {
  struct stat state {};
  return ::lstat(path.c_str(), &state) == 0 && S_ISSOCK(state.st_mode);
}

bool isNodeSocketName(const std::string& name) {
  // The fixed parts take 4 + 5 = 9 characters, so "node.sock" is refused and "node7.sock", with
  // 10, passes.
  return name.starts_with("node") && name.ends_with(".sock") && name.size() > 9;
}

// To be called under FolderLock and only for a socket found Stale. The socket goes first, so an
// interruption leaves at worst a lone status file, which liveSockets clears.
void removeNode(const std::filesystem::path& socket) {
  ::unlink(socket.c_str());
  ::unlink(statusFileOf(socket).c_str());
}

std::string socketName(int node, int count) {
  return "node" + std::to_string(node) + (count > 1 ? "-" + std::to_string(count) : "") + ".sock";
}

// A listening socket at path; false when the name is taken meanwhile.
bool listenAt(const std::filesystem::path& path, BoundSocket& bound) {
  const sockaddr_un address = addressOf(path);
  Descriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (descriptor.get() < 0) throwFileFailure(errno, folderLocation, "create monitor socket", path.string());
  // The socket's own mode is what bind gives the file: never readable by others, not even briefly.
  ::fchmod(descriptor.get(), S_IRUSR | S_IWUSR);
  if (::bind(descriptor.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    if (errno == EADDRINUSE) return false;
    throwFileFailure(errno, folderLocation, "bind monitor socket", path.string());
  }
  ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
  if (::listen(descriptor.get(), listenQueue) < 0) {
    // unlink may change errno, so the cause is kept before the name is taken back.
    const int saved = errno;
    ::unlink(path.c_str());
    throwFileFailure(saved, folderLocation, "listen on monitor socket", path.string());
  }
  bound = {descriptor.release(), path};
  return true;
}

}  // namespace

std::string formatNodeStatus(const NodeStatus& status) {
  return line("node", std::to_string(status.node)) + line("caller", status.callerName) +
         line("minutes-left", std::to_string(status.minutesLeft)) + line("activity", status.activity) +
         line("folder", status.folder) + line("pid", std::to_string(status.pid)) +
         line("started", std::to_string(status.startedAt)) + line("written", std::to_string(status.writtenAt));
}

// Entries may come in any order, and the last valid one wins when a key repeats. Unknown keys and
// bad figures are passed over and their fields keep the defaults; only a valid node entry is
// required.
std::optional<NodeStatus> parseNodeStatus(std::string_view text) {
  NodeStatus status;
  bool haveNode = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view entry = text.substr(0, end);
    // The last entry may lack its line end: for "pid 12" end is 6, and the bound cuts 6
    // characters, not 7.
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t blank = entry.find(' ');
    if (blank == std::string_view::npos) continue;
    const std::string_view key = entry.substr(0, blank);
    const std::string_view value = entry.substr(blank + 1);
    const std::optional<long long> figure = number(value);
    // The bounds make the narrowing to int lossless; "node 70000" matches no branch and leaves
    // haveNode false.
    if (key == "node" && figure && *figure >= 0 && *figure <= 65535) {
      status.node = static_cast<int>(*figure);
      haveNode = true;
    } else if (key == "caller") {
      status.callerName = value;
    } else if (key == "minutes-left" && figure && *figure >= -99999 && *figure <= 99999) {
      status.minutesLeft = static_cast<int>(*figure);
    } else if (key == "activity") {
      status.activity = value;
    } else if (key == "folder") {
      status.folder = value;
    } else if (key == "pid" && figure) {
      status.pid = *figure;
    } else if (key == "started" && figure) {
      status.startedAt = *figure;
    } else if (key == "written" && figure) {
      status.writtenAt = *figure;
    }
  }
  if (!haveNode) return std::nullopt;
  return status;
}

std::filesystem::path statusFileOf(const std::filesystem::path& socket) {
  std::filesystem::path file = socket;
  return file.replace_extension(".status");
}

void writeNodeStatus(const std::filesystem::path& file, const NodeStatus& status) {
  const std::string text = formatNodeStatus(status);
  std::filesystem::path fresh = file;
  // Built up under a second name in the same folder, so a reader finds the old text or the new,
  // never half of one. "node7.status.new" does not end in ".status", so liveSockets passes it
  // over.
  fresh += ".new";
  Descriptor out(::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR));
  if (out.get() < 0) throwFileFailure(errno, folderLocation, "write node status", fresh.string());
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(out.get(), text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // A write of 0 bytes sets no errno, so a full disk is reported instead; going round again
      // might never end.
      const int saved = count < 0 ? errno : ENOSPC;
      ::unlink(fresh.c_str());
      throwFileFailure(saved, folderLocation, "write node status", fresh.string());
    }
    written += static_cast<std::size_t>(count);
  }
  if (::rename(fresh.c_str(), file.c_str()) < 0) {
    const int saved = errno;
    ::unlink(fresh.c_str());
    throwFileFailure(saved, folderLocation, "replace node status", file.string());
  }
}

// Finds out by connecting. A successful probe is a real connection that closes again on return, so
// the listening door may see a peer come and go.
SocketState probeSocket(const std::filesystem::path& socket) {
  if (!isSocketFile(socket)) return SocketState::Missing;
  const sockaddr_un address = addressOf(socket);
  Descriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (probe.get() < 0) return SocketState::Live;
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return SocketState::Live;
  // A socket that is bound but not yet listening refuses as well, so bindNode must keep FolderLock
  // from bind through listen.
  if (errno == ECONNREFUSED) return SocketState::Stale;
  if (errno == ENOENT) return SocketState::Missing;
  // A full queue, or anything unclear: a socket in doubt is never removed.
  return SocketState::Live;
}

// Blocks, unlike the probe, so a full queue means waiting rather than an error. The caller must
// close the descriptor it gets.
int connectToNode(const std::filesystem::path& socket) {
  const sockaddr_un address = addressOf(socket);
  Descriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.get() < 0) throwFileFailure(errno, folderLocation, "connect", socket.string());
  while (::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    if (errno != EINTR) throwFileFailure(errno, folderLocation, "connect", socket.string());
  }
  return connection.release();
}

void MonitorFolder::create() const {
  // mkdir comes first and the check after, so two doors starting together both succeed. An
  // existing folder keeps its mode.
  if (::mkdir(path_.c_str(), S_IRWXU) == 0 || errno == EEXIST) {
    struct stat state {};
    if (::stat(path_.c_str(), &state) == 0 && S_ISDIR(state.st_mode)) return;
    throw Failure(code::pathFileAccessError, folderLocation, "monitor folder " + path_.string() + " is not a folder");
  }
  throwFileFailure(errno, folderLocation, "create monitor folder", path_.string());
}

std::vector<std::filesystem::path> MonitorFolder::liveSockets() const {
  const FolderLock lock(path_);
  std::vector<std::filesystem::path> live;
  std::vector<std::filesystem::path> statusFiles;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(path_, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("node") && name.ends_with(".status")) statusFiles.push_back(entry.path());
    if (!isNodeSocketName(name) || !isSocketFile(entry.path())) continue;
    switch (probeSocket(entry.path())) {
      case SocketState::Live: live.push_back(entry.path()); break;
      case SocketState::Stale: removeNode(entry.path()); break;
      case SocketState::Missing: break;
    }
  }
  if (error) throwFileFailure(error.value(), folderLocation, "read monitor folder", path_.string());
  // The status file of a door killed between its two removals.
  for (const auto& file : statusFiles) {
    std::filesystem::path socket = file;
    if (!isSocketFile(socket.replace_extension(".sock"))) ::unlink(file.c_str());
  }
  // Text order, not number order: "node10.sock" comes before "node2.sock", and "node7-2.sock"
  // before "node7.sock".
  std::sort(live.begin(), live.end());
  return live;
}

// With node7.sock live and node7-2.sock stale, node 7 skips the first name, then removes the
// second and binds it afresh.
BoundSocket MonitorFolder::bindNode(int node) const {
  const FolderLock lock(path_);
  for (int count = 1; count <= namesPerNode; ++count) {
    const std::filesystem::path path = path_ / socketName(node, count);
    struct stat state {};
    if (::lstat(path.c_str(), &state) == 0) {
      // Whatever is no socket, or may still be live, stays untouched and the next name is tried.
      if (!S_ISSOCK(state.st_mode) || probeSocket(path) != SocketState::Stale) continue;
      removeNode(path);
    }
    BoundSocket bound;
    if (listenAt(path, bound)) return bound;
  }
  throw Failure(code::pathFileAccessError, folderLocation,
                "no free monitor socket name for node " + std::to_string(node) + " in " + path_.string());
}

}  // namespace vinylorn
