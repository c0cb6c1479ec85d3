#include "monitor/node_listing.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include <nlohmann/json.hpp>

namespace vinylorn {

namespace {

constexpr int callerWidth = 25;
constexpr int activityWidth = 22;

// Pads to width characters of the sysop's terminal (UTF-8 code points).
std::string padded(const std::string& text, int width) {
  int characters = 0;
  // Continuation bytes (10xxxxxx) are not counted, so a two-byte "é" is one character. Text longer
  // than the width is left whole.
  for (unsigned char byte : text)
    if ((byte & 0xC0) != 0x80) ++characters;
  return text + std::string(static_cast<std::size_t>(std::max(0, width - characters)), ' ');
}

std::string clockText(long long seconds) {
  char text[32];
  // 3725 seconds read 1:02:05; the hours go on past 24.
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace

std::vector<ListedNode> listNodes(const MonitorFolder& folder) {
  std::vector<ListedNode> nodes;
  for (const std::filesystem::path& socket : folder.liveSockets()) nodes.push_back({socket, folder.readStatus(socket)});
  // By node, and a node's doors in the order they came: 1, 1-2, ..., 1-10.
  const auto order = [](const ListedNode& node) {
    const std::string name = nodeNameOf(node.socket);
    return std::tuple(node.status ? node.status->node : 0, name.size(), name);
  };
  std::stable_sort(nodes.begin(), nodes.end(),
                   [&order](const ListedNode& a, const ListedNode& b) { return order(a) < order(b); });
  return nodes;
}

int minutesLeftAt(const NodeStatus& status, long long now) {
  // Counts minute boundaries, not spans of 60 seconds: written at 119 and read at 120, one minute
  // has passed and 10 left becomes 9. A clock set back counts as 0 passed.
  const long long passed = std::max(0LL, now / 60 - status.writtenAt / 60);
  return static_cast<int>(std::max(0LL, status.minutesLeft - passed));
}

long long callSecondsAt(const NodeStatus& status, long long now) { return std::max(0LL, now - status.startedAt); }

std::string listingText(const std::vector<ListedNode>& nodes, long long now) {
  if (nodes.empty()) return "No node is running.\n";
  std::string text =
      "NODE  " + padded("CALLER", callerWidth) + "     LEFT  " + padded("WHERE", activityWidth) + "  CALL\n";
  for (const ListedNode& node : nodes) {
    if (!node.status) {
      text += "   ?  " + padded("(starting)", callerWidth) + "        -  " + padded("", activityWidth) + "  -   " +
              node.socket.string() + "\n";
      continue;
    }
    const NodeStatus& status = *node.status;
    char figures[64];
    std::snprintf(figures, sizeof figures, "%4s  ", nodeNameOf(node.socket).c_str());
    text += figures + padded(status.callerName, callerWidth);
    std::snprintf(figures, sizeof figures, " %4d min  ", minutesLeftAt(status, now));
    text += figures + padded(status.activity, activityWidth) + "  " + clockText(callSecondsAt(status, now)) + "\n";
  }
  return text;
}

std::string listingJson(const std::vector<ListedNode>& nodes, long long now) {
  nlohmann::json list = nlohmann::json::array();
  for (const ListedNode& node : nodes) {
    nlohmann::json entry{{"socket", node.socket.string()}, {"name", nodeNameOf(node.socket)}};
    if (node.status) {
      const NodeStatus& status = *node.status;
      entry["node"] = status.node;
      entry["caller"] = status.callerName;
      entry["minutes_left"] = minutesLeftAt(status, now);
      entry["where"] = status.activity;
      entry["call_seconds"] = callSecondsAt(status, now);
      entry["pid"] = status.pid;
      entry["folder"] = status.folder;
    }
    list.push_back(std::move(entry));
  }
  return list.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::vector<std::filesystem::path> socketsOfNode(const std::vector<ListedNode>& nodes, int node) {
  std::vector<std::filesystem::path> sockets;
  for (const ListedNode& listed : nodes)
    if (listed.status && listed.status->node == node) sockets.push_back(listed.socket);
  return sockets;
}

}  // namespace vinylorn
