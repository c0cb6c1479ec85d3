// vinylorn-monitor: lists the nodes running the door, or attaches to one on
// the sysop's own terminal.
#include <fcntl.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/failure.h"
#include "monitor/monitor_options.h"
#include "monitor/monitor_session.h"
#include "monitor/node_listing.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/sysop_console.h"

namespace vinylorn {
namespace {

constexpr int failedStatus = 1;
constexpr int badOptionStatus = 2;

// Columns, then rows. A terminal that reports zero columns does not know its size and gives
// nullopt, as does a descriptor that is not open or not a terminal.
std::optional<std::pair<int, int>> sizeOf(int terminal) {
  winsize size{};
  if (terminal < 0 || ::ioctl(terminal, TIOCGWINSZ, &size) < 0 || size.ws_col == 0) return std::nullopt;
  return std::pair<int, int>{size.ws_col, size.ws_row};
}

// For the message of a refused attach only. The socket may be gone by then and its user may have
// no passwd entry, so there is wording for both cases.
std::string ownerOf(const std::filesystem::path& socket) {
  struct stat state {};
  if (::stat(socket.c_str(), &state) != 0) return "the door's user";
  const passwd* owner = ::getpwuid(state.st_uid);
  return owner ? owner->pw_name : "uid " + std::to_string(state.st_uid);
}

int list(const MonitorOptions& options) {
  const std::vector<ListedNode> nodes = listNodes(MonitorFolder(options.folder, FolderUser::Monitor));
  SystemClock clock;
  const long long now = clock.secondsSinceEpoch();
  std::cout << (options.json ? listingJson(nodes, now) : listingText(nodes, now));
  return 0;
}

struct Target {
  std::filesystem::path socket;
  std::string name;  // "node 7", "node 7-2"
  std::optional<NodeStatus> status;
};

std::string described(const ListedNode& node) {
  std::string text = "  " + nodeNameOf(node.socket);
  if (node.status)
    text += "  " + node.status->callerName + " (pid " + std::to_string(node.status->pid) + ", " +
            node.status->activity + ")";
  return text + "\n";
}

// The socket of a node number or name, or the path given.
std::optional<Target> resolve(const MonitorOptions& options, const MonitorFolder& folder) {
  // Anything that is no node number or name is taken as a path and is not looked up in the
  // listing. It goes by that path in messages unless its status can be read.
  if (!isNodeNumber(options.target)) {
    Target target{options.target, options.target, folder.readStatus(options.target)};
    if (target.status) target.name = "node " + nodeNameOf(target.socket);
    return target;
  }
  const std::vector<ListedNode> nodes = listNodes(folder);
  // "7-2" is one door's name; "7" is every door of node 7.
  std::vector<std::filesystem::path> sockets;
  if (options.target.find('-') == std::string::npos) {
    sockets = socketsOfNode(nodes, std::stoi(options.target));
  } else {
    for (const ListedNode& listed : nodes)
      if (nodeNameOf(listed.socket) == options.target) sockets.push_back(listed.socket);
  }
  // Here and for several matches the message is printed on the spot, and nullopt tells attach only
  // to end with a failure status.
  if (sockets.empty()) {
    std::cerr << "vinylorn-monitor: node " << options.target << " is not running (in " << folder.path().string()
              << "; the listing shows what is)\n";
    return std::nullopt;
  }
  // Dereferences the result without a check for the end, so it may be called only with sockets
  // that are in nodes.
  const auto listedAt = [&nodes](const std::filesystem::path& socket) {
    return *std::find_if(nodes.begin(), nodes.end(),
                         [&socket](const ListedNode& node) { return node.socket == socket; });
  };
  if (sockets.size() > 1) {
    std::cerr << "vinylorn-monitor: node " << options.target << " runs " << sockets.size()
              << " times; name the one to watch as the listing does:\n";
    for (const auto& socket : sockets) std::cerr << described(listedAt(socket));
    return std::nullopt;
  }
  return Target{sockets[0], "node " + nodeNameOf(sockets[0]), listedAt(sockets[0]).status};
}

// The folder of a node socket named by its path, or the monitor folder.
std::filesystem::path folderOf(const MonitorOptions& options) {
  if (isNodeNumber(options.target)) return options.folder;
  const std::filesystem::path parent = std::filesystem::path(options.target).parent_path();
  // A bare file name has an empty parent, which stands for the current folder: "run/x" gives
  // "run", "x" gives ".".
  return parent.empty() ? "." : parent;
}

std::string shellOfSysop() {
  const char* shell = std::getenv("SHELL");
  // An empty SHELL counts as unset.
  return shell && *shell ? shell : "/bin/sh";
}

int attach(const MonitorOptions& options) {
  const MonitorFolder folder(folderOf(options), FolderUser::Monitor);
  const std::optional<Target> target = resolve(options, folder);
  if (!target) return failedStatus;
  {
    // /dev/tty is the controlling terminal even when the standard streams are redirected. The
    // block ends the descriptor's life before the console starts.
    const FileDescriptor terminal(::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC));
    const std::optional<std::pair<int, int>> size = sizeOf(terminal.get());
    // Tested before connecting, so a terminal that is too small never reaches the node. A size
    // that cannot be read lets the attach go on.
    if (size && (size->first < LocalScreen::columns || size->second < LocalScreen::rows)) {
      std::cerr << "vinylorn-monitor: this terminal is " << size->first << "x" << size->second
                << "; the node monitor needs 80x25 or more\n";
      return failedStatus;
    }
  }
  FileDescriptor connection = folder.connectToNode(target->socket);
  // Declared outside the block because the console must be gone before the result is printed: the
  // messages below belong on the ordinary screen, not on the one curses draws.
  SessionEnd end = SessionEnd::Detached;
  {
    SystemClock clock;
    std::unique_ptr<SysopConsole> console = makeCursesConsole("", clock);
    SpawnProcessRunner processes(clock);
    std::string notice = "vinylorn-monitor: " + target->name;
    if (target->status) notice += " (" + target->status->callerName + ")";
    notice += ".  " + options.detachKeyName + " detaches.";
    SessionSettings settings;
    settings.detachKey = options.detachKey;
    settings.notice = notice;
    settings.shell = {shellOfSysop()};
    // Asked anew at each call, so a terminal resized during the session reports its present size.
    // The lambda holds console by reference, which is sound because the session ends within this
    // block.
    settings.terminalSize = [&console] { return sizeOf(console->terminalDescriptor()); };
    // Probes the socket itself instead of relying on the status read before the session, which may
    // be out of date.
    settings.nodeGoesOn = [&target] { return probeSocket(target->socket) == SocketState::Live; };
    end = MonitorSession(connection.get(), *console, processes, clock, settings).run();
  }
  connection = FileDescriptor();
  // Status 0 is for ends that are no fault of the attach: detaching, the end of the call and the
  // loss of the terminal. Dropped, Refused and Broken give failedStatus.
  switch (end) {
    case SessionEnd::Detached:
      std::cout << "Detached from " << target->name << "; the call goes on.\n";
      return 0;
    case SessionEnd::CallEnded:
      std::cout << "The call on " << target->name << " has ended.\n";
      return 0;
    case SessionEnd::Dropped:
      std::cerr << "vinylorn-monitor: " << target->name
                << ": dropped: this terminal did not keep up; the call goes on\n";
      return failedStatus;
    case SessionEnd::Refused: {
      const std::string owner = ownerOf(target->socket);
      // For a socket owned by root the message names root once; for a user such as "bbs" it reads
      // "only its own user (bbs) or root".
      std::cerr << "vinylorn-monitor: " << target->name << " refused this monitor: only "
                << (owner == "root" ? "root" : "its own user (" + owner + ") or root") << " may attach\n";
      return failedStatus;
    }
    case SessionEnd::Broken:
      std::cerr << "vinylorn-monitor: " << target->socket.string() << " sent what no door sends; detached\n";
      return failedStatus;
    // Nothing is printed, as the terminal that would show it is gone.
    case SessionEnd::TerminalLost:
      return 0;
  }
  return 0;
}

int run(int argc, const char* const* argv) {
  MonitorOptions options;
  try {
    // Skips the program's name; the test of argc keeps the count from wrapping to a huge size when
    // argc is 0.
    options = parseMonitorOptions({argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)});
  } catch (const MonitorOptionError& error) {
    std::cerr << "vinylorn-monitor: " << error.what() << "\nTry 'vinylorn-monitor --help'.\n";
    return badOptionStatus;
  }
  // Help and version are answered before any folder is opened, so both work where no door is
  // installed. Help wins when both are set.
  if (options.help) {
    std::cout << monitorUsage();
    return 0;
  }
  if (options.version) {
    std::cout << monitorVersionText << "\n";
    return 0;
  }
  // Done before attach opens the console, so that a hangup during the session finds the handlers
  // in place.
  installHangupHandlers();
  try {
    // No target means the listing, any target an attach. A Failure from either ends in the message
    // below.
    return options.target.empty() ? list(options) : attach(options);
  } catch (const Failure& failure) {
    // The detail is preferred as the more specific text, with what() when there is none. The two
    // hints depend on the code: one for a refused permission, one for a path that was not found.
    std::cerr << "vinylorn-monitor: " << (failure.detail.empty() ? failure.what() : failure.detail)
              << (failure.code == code::permissionDenied ? " (only the door's own user and root may watch its nodes)"
                                                         : "")
              << (failure.code == code::pathNotFound
                      ? " (run vinylorn-monitor in the door's folder, or name its monitor folder with --monitor-dir)"
                      : "")
              << "\n";
    return failedStatus;
  }
}

}  // namespace
}  // namespace vinylorn

int main(int argc, char** argv) { return vinylorn::run(argc, argv); }
