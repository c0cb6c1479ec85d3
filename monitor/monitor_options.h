// vinylorn-monitor's command line.
#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "core/command_line.h"

namespace vinylorn {

struct MonitorOptions {
  std::filesystem::path folder = "monitor";  // --monitor-dir
  bool json = false;
  bool help = false;
  bool version = false;
  // A node number or a socket path; empty lists the nodes.
  std::string target;
  // The key that detaches, which is no sysop key: one control character.
  char detachKey = '\x1d';
  std::string detachKeyName = "Ctrl-]";
};

using MonitorOptionError = CommandLineError;

MonitorOptions parseMonitorOptions(std::span<const char* const> args);

// A node number ("7") or a node's name in the listing ("7-2", the second
// door of node 7) names a node; anything else is a socket path.
bool isNodeNumber(const std::string& target);

std::string monitorUsage();
inline constexpr const char* monitorVersionText = "vinylorn-monitor 1.0";

}  // namespace vinylorn
