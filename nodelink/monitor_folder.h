// The monitor folder: one socket per running node ("node7.sock", or
// "node7-2.sock" when a second live door has node 7) and beside each a status
// file ("node7.status") that says who is on the node, for listings that must
// not wait for a door busy with a transfer.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "platform/files.h"

namespace vinylorn {

struct NodeStatus {
  int node = 0;
  std::string callerName;  // UTF-8, for the sysop's terminal
  int minutesLeft = 0;
  std::string activity;  // where the caller is: "main menu", "browsing record 12"
  std::string folder;    // the door's folder
  long long pid = 0;
  long long startedAt = 0;  // seconds since the epoch
  long long writtenAt = 0;

  friend bool operator==(const NodeStatus&, const NodeStatus&) = default;
};

std::string formatNodeStatus(const NodeStatus& status);
// Whatever a status file holds, its texts come back without control
// characters (C0, DEL, C1) or bytes that are no UTF-8: a listing prints them
// on the sysop's terminal.
std::optional<NodeStatus> parseNodeStatus(std::string_view text);

std::filesystem::path statusFileOf(const std::filesystem::path& socket);
// How listings and vinylorn-monitor name the node of a socket: "7" for
// node7.sock, "7-2" for node7-2.sock, the second live door of node 7.
std::string nodeNameOf(const std::filesystem::path& socket);

// Live: a door listens (or its queue is full); Stale: the file is there and
// nobody listens, a door that was killed outright; Missing: no such file.
enum class SocketState { Live, Stale, Missing };
SocketState probeSocket(const std::filesystem::path& socket);

// A connected stream to a node's socket, close-on-exec. Throws Failure.
FileDescriptor connectToNode(const std::filesystem::path& socket);

struct BoundSocket {
  FileDescriptor descriptor;  // listening, non-blocking, close-on-exec
  std::filesystem::path path;
};

// Who relies on a monitor folder. Nobody but its owner may write in it,
// and the owner is a door's own user; for a monitor its own user or root, or
// any user when the monitor runs as root (that user is then the door's).
enum class FolderUser { Door, Monitor };

struct FolderFacts {
  bool isFolder = false;
  unsigned owner = 0;
  unsigned mode = 0;  // the permission bits
};

// Thrown for a folder one may not rely on.
struct FolderDistrusted : Failure {
  using Failure::Failure;
};

// Why user may not rely on such a folder ("others may write in it (mode
// 0777)"), or empty.
std::string distrustOf(const FolderFacts& facts, unsigned user, FolderUser use);

// Only the door's own user and root may watch a node, and a monitor talks
// only to a node served by the door's user or root.
bool peerMayAttach(unsigned peerUser, unsigned doorUser);

// The folder is checked each time it is opened, on the open descriptor, and
// every file in it is reached through that descriptor without following a
// link, so nothing another user does between two operations counts.
class MonitorFolder {
 public:
  explicit MonitorFolder(std::filesystem::path path, FolderUser use = FolderUser::Door)
      : path_(std::move(path)), use_(use) {}
  const std::filesystem::path& path() const { return path_; }

  // Creates the folder, mode 0700, when it is missing; a folder one may not
  // rely on is refused. Throws Failure.
  void create() const;
  // The folder's owner, once the folder is one to rely on: the door's user.
  // Throws Failure, code::pathNotFound when there is no such folder.
  unsigned owner() const;
  // The live node sockets in name order; stale ones go, with their status
  // files. A live socket is never removed. Throws Failure.
  std::vector<std::filesystem::path> liveSockets() const;
  // A listening socket of mode 0600 for the node under the first free name;
  // a stale socket of that name is replaced. Throws Failure.
  BoundSocket bindNode(int node) const;
  // Removes a node's socket and status file.
  void removeNode(const std::filesystem::path& socket) const;

  // Replaces the socket's status file in one rename, through a scratch file
  // created for it alone, mode 0600. Throws Failure.
  void writeStatus(const std::filesystem::path& socket, const NodeStatus& status) const;
  // The socket's status; nullopt when there is none that is a plain file.
  std::optional<NodeStatus> readStatus(const std::filesystem::path& socket) const;
  // A connected stream to the node's socket, once its listener is known to
  // run as the door's user or root; nothing is sent or read before. Throws
  // Failure.
  FileDescriptor connectToNode(const std::filesystem::path& socket) const;

 private:
  std::filesystem::path path_;
  FolderUser use_;
};

}  // namespace vinylorn
