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

namespace vinylorn {

struct NodeStatus {
  int node = 0;
  std::string callerName;  // UTF-8, for the sysop's terminal
  int minutesLeft = 0;
  std::string activity;     // where the caller is: "main menu", "browsing record 12"
  std::string folder;       // the door's folder
  long long pid = 0;
  long long startedAt = 0;  // seconds since the epoch
  long long writtenAt = 0;
};

std::string formatNodeStatus(const NodeStatus& status);
std::optional<NodeStatus> parseNodeStatus(std::string_view text);

std::filesystem::path statusFileOf(const std::filesystem::path& socket);

// Replaces the status file in one rename, mode 0600. Throws Failure.
void writeNodeStatus(const std::filesystem::path& file, const NodeStatus& status);

// Live: a door listens (or its queue is full); Stale: the file is there and
// nobody listens, a door that was killed outright; Missing: no such file.
enum class SocketState { Live, Stale, Missing };
SocketState probeSocket(const std::filesystem::path& socket);

// A connected stream to a node's socket, close-on-exec. Throws Failure.
int connectToNode(const std::filesystem::path& socket);

struct BoundSocket {
  int descriptor = -1;  // listening, non-blocking, close-on-exec
  std::filesystem::path path;
};

class MonitorFolder {
 public:
  explicit MonitorFolder(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

  // Creates the folder, mode 0700, when it is missing. Throws Failure.
  void create() const;
  // The live node sockets in name order; stale ones go, with their status
  // files. A live socket is never removed. Throws Failure.
  std::vector<std::filesystem::path> liveSockets() const;
  // A listening socket of mode 0600 for the node under the first free name;
  // a stale socket of that name is replaced. Throws Failure.
  BoundSocket bindNode(int node) const;

 private:
  std::filesystem::path path_;
};

}  // namespace vinylorn
