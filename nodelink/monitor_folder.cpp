#include "nodelink/monitor_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/failure.h"
#include "core/utf8.h"
#include "platform/retry_on_interrupt.h"

namespace vinylorn {

namespace {

constexpr int folderLocation = 0;
constexpr int listenQueue = 16;
constexpr int namesPerNode = 100;
// Far more than a door writes; a larger file is cut there.
constexpr std::size_t statusFileLimit = 16384;

// One line per field; a value never holds a line end.
std::string line(std::string_view key, std::string_view value) {
  std::string text(key);
  text += ' ';
  for (char c : value) text += (c == '\n' || c == '\r') ? ' ' : c;
  return text + '\n';
}

std::optional<long long> number(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Text for the sysop's terminal: every control character (C0, DEL, C1) and
// every part that is no UTF-8 becomes "?".
std::string printable(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const utf8::Decoded decoded = utf8::decodeFirst(text);
    const char32_t code = decoded.codePoint;
    const bool shownAsIs =
        decoded.kind == utf8::Decoded::Kind::Character && code >= 0x20 && (code < 0x7F || code > 0x9F);
    shown += shownAsIs ? text.substr(0, decoded.length) : "?";
    text.remove_prefix(decoded.length);
  }
  return shown;
}

std::string userName(unsigned user) {
  const passwd* entry = ::getpwuid(user);
  const std::string number = "uid " + std::to_string(user);
  return entry ? std::string(entry->pw_name) + " (" + number + ")" : number;
}

// Held while sockets are named, tested and removed, so a door replacing a
// stale socket and a listing cleaning up never take each other's live one.
// The lock goes when the folder's descriptor is closed.
void lockFolder(int folder, const std::filesystem::path& path) {
  if (retryOnInterrupt([folder] { return ::flock(folder, LOCK_EX); }) < 0)
    throwFileFailure(errno, folderLocation, "lock monitor folder", path.string());
}

std::string shownFolder(const std::filesystem::path& folder) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  std::string text = (error ? folder : absolute).string();
  if (std::filesystem::is_symlink(folder, error)) {
    const std::filesystem::path target = std::filesystem::canonical(folder, error);
    if (!error) text += " (a link to " + target.string() + ")";
  }
  return text;
}

// The folder, opened and found one to rely on; links to it are followed,
// and what the descriptor is counts, not what the path said a moment ago.
struct CheckedFolder {
  FileDescriptor descriptor;
  unsigned owner;
};

CheckedFolder openChecked(const std::filesystem::path& folder, FolderUser use) {
  FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (descriptor.get() < 0) {
    if (errno == ENOENT)
      throw Failure(code::pathNotFound, folderLocation,
                    "no monitor folder " + shownFolder(folder) + ": no door offers a node there");
    if (errno == ENOTDIR)
      throw Failure(code::pathFileAccessError, folderLocation,
                    "monitor folder " + shownFolder(folder) + " is not a folder");
    throwFileFailure(errno, folderLocation, "open monitor folder", folder.string());
  }
  struct stat state {};
  if (::fstat(descriptor.get(), &state) < 0)
    throwFileFailure(errno, folderLocation, "open monitor folder", folder.string());
  const FolderFacts facts{S_ISDIR(state.st_mode), state.st_uid, static_cast<unsigned>(state.st_mode & 07777)};
  const std::string distrust = distrustOf(facts, ::geteuid(), use);
  if (!distrust.empty())
    throw FolderDistrusted(code::pathFileAccessError, folderLocation,
                           "monitor folder " + shownFolder(folder) + " refused: " + distrust);
  return {std::move(descriptor), state.st_uid};
}

std::string nameIn(const std::filesystem::path& path) { return path.filename().string(); }

sockaddr_un addressOf(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = socket.string();
  if (text.size() >= sizeof address.sun_path)
    throw Failure(code::badFileName, folderLocation,
                  "monitor socket path longer than " + std::to_string(sizeof address.sun_path - 1) + " bytes: " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

bool isSocketFile(const std::filesystem::path& path) {
  struct stat state {};
  return ::lstat(path.c_str(), &state) == 0 && S_ISSOCK(state.st_mode);
}

bool isSocketIn(int folder, const std::string& name) {
  struct stat state {};
  return ::fstatat(folder, name.c_str(), &state, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(state.st_mode);
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "node7.sock" or "node7-2.sock", the names doors give their sockets.
bool isNodeSocketName(const std::string& name) {
  if (!name.starts_with("node") || !name.ends_with(".sock")) return false;
  const std::string_view stem = std::string_view(name).substr(4, name.size() - 9);
  const std::size_t dash = stem.find('-');
  return allDigits(stem.substr(0, dash)) && (dash == std::string_view::npos || allDigits(stem.substr(dash + 1)));
}

void removeNodeIn(int folder, const std::filesystem::path& socket) {
  ::unlinkat(folder, nameIn(socket).c_str(), 0);
  ::unlinkat(folder, nameIn(statusFileOf(socket)).c_str(), 0);
}

std::string socketName(int node, int count) {
  return "node" + std::to_string(node) + (count > 1 ? "-" + std::to_string(count) : "") + ".sock";
}

// A listening socket at path; false when the name is taken meanwhile.
bool listenAt(int folder, const std::filesystem::path& path, BoundSocket& bound) {
  const sockaddr_un address = addressOf(path);
  FileDescriptor descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (descriptor.get() < 0) throwFileFailure(errno, folderLocation, "create monitor socket", path.string());
  // The socket's own mode is what bind gives the file: never readable by others, not even briefly.
  ::fchmod(descriptor.get(), S_IRUSR | S_IWUSR);
  if (::bind(descriptor.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
    if (errno == EADDRINUSE) return false;
    throwFileFailure(errno, folderLocation, "bind monitor socket", path.string());
  }
  ::fchmodat(folder, nameIn(path).c_str(), S_IRUSR | S_IWUSR, 0);
  if (::listen(descriptor.get(), listenQueue) < 0) {
    const int saved = errno;
    ::unlinkat(folder, nameIn(path).c_str(), 0);
    throwFileFailure(saved, folderLocation, "listen on monitor socket", path.string());
  }
  bound = {std::move(descriptor), path};
  return true;
}

}  // namespace

std::string formatNodeStatus(const NodeStatus& status) {
  return line("node", std::to_string(status.node)) + line("caller", status.callerName) +
         line("minutes-left", std::to_string(status.minutesLeft)) + line("activity", status.activity) +
         line("folder", status.folder) + line("pid", std::to_string(status.pid)) +
         line("started", std::to_string(status.startedAt)) + line("written", std::to_string(status.writtenAt));
}

std::optional<NodeStatus> parseNodeStatus(std::string_view text) {
  NodeStatus status;
  bool haveNode = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view entry = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t blank = entry.find(' ');
    if (blank == std::string_view::npos) continue;
    const std::string_view key = entry.substr(0, blank);
    const std::string_view value = entry.substr(blank + 1);
    const std::optional<long long> figure = number(value);
    if (key == "node" && figure && *figure >= 0 && *figure <= 65535) {
      status.node = static_cast<int>(*figure);
      haveNode = true;
    } else if (key == "caller") {
      status.callerName = printable(value);
    } else if (key == "minutes-left" && figure && *figure >= -99999 && *figure <= 99999) {
      status.minutesLeft = static_cast<int>(*figure);
    } else if (key == "activity") {
      status.activity = printable(value);
    } else if (key == "folder") {
      status.folder = printable(value);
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

std::string nodeNameOf(const std::filesystem::path& socket) {
  const std::string name = socket.filename().string();
  if (!isNodeSocketName(name)) return printable(name);
  return name.substr(4, name.size() - 9);
}

std::filesystem::path statusFileOf(const std::filesystem::path& socket) {
  std::filesystem::path file = socket;
  return file.replace_extension(".status");
}

std::string distrustOf(const FolderFacts& facts, unsigned user, FolderUser use) {
  if (!facts.isFolder) return "it is not a folder";
  if (facts.mode & (S_IWGRP | S_IWOTH)) {
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", facts.mode);
    return std::string("others may write in it (mode ") + mode + ")";
  }
  if (facts.owner == user) return {};
  if (use == FolderUser::Door)
    return "it belongs to " + userName(facts.owner) + ", not to this door's user " + userName(user);
  if (facts.owner == 0 || user == 0) return {};
  return "it belongs to " + userName(facts.owner) + ", neither to you, " + userName(user) + ", nor to root";
}

bool peerMayAttach(unsigned peerUser, unsigned doorUser) { return peerUser == doorUser || peerUser == 0; }

SocketState probeSocket(const std::filesystem::path& socket) {
  if (!isSocketFile(socket)) return SocketState::Missing;
  const sockaddr_un address = addressOf(socket);
  FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (probe.get() < 0) return SocketState::Live;
  if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
    return SocketState::Live;
  if (errno == ECONNREFUSED) return SocketState::Stale;
  if (errno == ENOENT) return SocketState::Missing;
  // A full queue, or anything unclear: a socket in doubt is never removed.
  return SocketState::Live;
}

FileDescriptor connectToNode(const std::filesystem::path& socket) {
  const sockaddr_un address = addressOf(socket);
  FileDescriptor connection(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connection.get() < 0) throwFileFailure(errno, folderLocation, "connect", socket.string());
  // A local socket's connect is never left going on after a signal: it is simply made again.
  const auto connected = [&] {
    return ::connect(connection.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  };
  if (retryOnInterrupt(connected) < 0) throwFileFailure(errno, folderLocation, "connect", socket.string());
  return connection;
}

void MonitorFolder::create() const {
  if (::mkdir(path_.c_str(), S_IRWXU) < 0 && errno != EEXIST)
    throwFileFailure(errno, folderLocation, "create monitor folder", path_.string());
  openChecked(path_, use_);
}

unsigned MonitorFolder::owner() const { return openChecked(path_, use_).owner; }

std::vector<std::filesystem::path> MonitorFolder::liveSockets() const {
  const CheckedFolder folder = openChecked(path_, use_);
  lockFolder(folder.descriptor.get(), path_);
  FileDescriptor listed(::openat(folder.descriptor.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* entries = listed.get() < 0 ? nullptr : ::fdopendir(listed.get());
  if (!entries) throwFileFailure(errno, folderLocation, "read monitor folder", path_.string());
  listed.release();
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) names.emplace_back(entry->d_name);
  ::closedir(entries);

  std::vector<std::filesystem::path> live;
  for (const std::string& name : names) {
    if (!isNodeSocketName(name) || !isSocketIn(folder.descriptor.get(), name)) continue;
    const std::filesystem::path socket = path_ / name;
    switch (probeSocket(socket)) {
      case SocketState::Live:
        live.push_back(socket);
        break;
      case SocketState::Stale:
        removeNodeIn(folder.descriptor.get(), socket);
        break;
      case SocketState::Missing:
        break;
    }
  }
  // The status file of a door killed between its two removals.
  for (const std::string& name : names) {
    if (!name.starts_with("node") || !name.ends_with(".status")) continue;
    const std::string socket = name.substr(0, name.size() - 7) + ".sock";
    if (!isSocketIn(folder.descriptor.get(), socket)) ::unlinkat(folder.descriptor.get(), name.c_str(), 0);
  }
  std::sort(live.begin(), live.end());
  return live;
}

BoundSocket MonitorFolder::bindNode(int node) const {
  const CheckedFolder folder = openChecked(path_, use_);
  lockFolder(folder.descriptor.get(), path_);
  for (int count = 1; count <= namesPerNode; ++count) {
    const std::string name = socketName(node, count);
    const std::filesystem::path path = path_ / name;
    struct stat state {};
    if (::fstatat(folder.descriptor.get(), name.c_str(), &state, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!S_ISSOCK(state.st_mode) || probeSocket(path) != SocketState::Stale) continue;
      removeNodeIn(folder.descriptor.get(), path);
    }
    BoundSocket bound;
    if (listenAt(folder.descriptor.get(), path, bound)) return bound;
  }
  throw Failure(code::pathFileAccessError, folderLocation,
                "no free monitor socket name for node " + std::to_string(node) + " in " + path_.string());
}

void MonitorFolder::removeNode(const std::filesystem::path& socket) const {
  try {
    removeNodeIn(openChecked(path_, use_).descriptor.get(), socket);
  } catch (const Failure&) {
    // A folder no longer to rely on is left alone.
  }
}

void MonitorFolder::writeStatus(const std::filesystem::path& socket, const NodeStatus& status) const {
  const CheckedFolder folder = openChecked(path_, use_);
  const std::string text = formatNodeStatus(status);
  const std::string file = nameIn(statusFileOf(socket));
  const std::string fresh = file + ".new";
  const auto create = [&] {
    return ::openat(folder.descriptor.get(), fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    S_IRUSR | S_IWUSR);
  };
  int descriptor = create();
  // What a door killed before its rename left; a link there is removed, never followed.
  if (descriptor < 0 && errno == EEXIST && ::unlinkat(folder.descriptor.get(), fresh.c_str(), 0) == 0)
    descriptor = create();
  FileDescriptor out(descriptor);
  if (out.get() < 0) throwFileFailure(errno, folderLocation, "write node status", (path_ / fresh).string());
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t count =
        retryOnInterrupt([&] { return ::write(out.get(), text.data() + written, text.size() - written); });
    if (count <= 0) {
      const int saved = count < 0 ? errno : ENOSPC;
      ::unlinkat(folder.descriptor.get(), fresh.c_str(), 0);
      throwFileFailure(saved, folderLocation, "write node status", (path_ / fresh).string());
    }
    written += static_cast<std::size_t>(count);
  }
  if (::renameat(folder.descriptor.get(), fresh.c_str(), folder.descriptor.get(), file.c_str()) < 0) {
    const int saved = errno;
    ::unlinkat(folder.descriptor.get(), fresh.c_str(), 0);
    throwFileFailure(saved, folderLocation, "replace node status", (path_ / file).string());
  }
}

std::optional<NodeStatus> MonitorFolder::readStatus(const std::filesystem::path& socket) const {
  const CheckedFolder folder = openChecked(path_, use_);
  const std::string name = nameIn(statusFileOf(socket));
  FileDescriptor in(::openat(folder.descriptor.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat state {};
  if (in.get() < 0 || ::fstat(in.get(), &state) < 0 || !S_ISREG(state.st_mode)) return std::nullopt;
  std::string text(statusFileLimit, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t count =
        retryOnInterrupt([&] { return ::read(in.get(), text.data() + filled, text.size() - filled); });
    if (count <= 0) break;
    filled += static_cast<std::size_t>(count);
  }
  text.resize(filled);
  return parseNodeStatus(text);
}

FileDescriptor MonitorFolder::connectToNode(const std::filesystem::path& socket) const {
  const unsigned doorUser = owner();
  FileDescriptor connection = vinylorn::connectToNode(socket);
  ucred peer{};
  socklen_t size = sizeof peer;
  if (::getsockopt(connection.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) < 0)
    throwFileFailure(errno, folderLocation, "ask who serves", socket.string());
  if (!peerMayAttach(peer.uid, doorUser))
    throw Failure(code::pathFileAccessError, folderLocation,
                  printable(socket.string()) + " is served by " + userName(peer.uid) + ", neither by the door's user " +
                      userName(doorUser) + " nor by root: not attached");
  return connection;
}

}  // namespace vinylorn
