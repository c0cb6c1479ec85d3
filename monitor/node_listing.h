// The listing of running nodes: who is on each, where and for how long.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "nodelink/monitor_folder.h"

namespace vinylorn {

struct ListedNode {
  std::filesystem::path socket;
  // Missing for the moment between a door's socket and its first status.
  std::optional<NodeStatus> status;
};

// The live nodes of the folder; stale sockets are removed on the way.
// Throws Failure, also when there is no such folder or it is not one to rely on.
std::vector<ListedNode> listNodes(const MonitorFolder& folder);

// The figures as of now (seconds since the epoch): the minutes left go down
// with the minutes since the door last wrote them.
int minutesLeftAt(const NodeStatus& status, long long now);
long long callSecondsAt(const NodeStatus& status, long long now);

std::string listingText(const std::vector<ListedNode>& nodes, long long now);
std::string listingJson(const std::vector<ListedNode>& nodes, long long now);

// The sockets of the nodes with that number (node7.sock, node7-2.sock).
std::vector<std::filesystem::path> socketsOfNode(const std::vector<ListedNode>& nodes, int node);

}  // namespace vinylorn
