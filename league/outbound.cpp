/*
 * Works out where a node's flow file lies and adds packets to it while holding the node's busy
 * file. The flow file and the busy file share the base path from nodeBase and differ only in
 * extension. attachFiles takes the lock, reads the names already there, appends the new ones, and
 * lets the lock go on every way out, exceptions included.
 */
#include "league/outbound.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <set>
#include <system_error>

#include "core/text.h"
#include "platform/files.h"

namespace vinylorn::league {
namespace {

constexpr int outboundLocation = 960;

// With the folder /ftn/outb for zone 21, a node in zone 2 goes to /ftn/outb.002. Point 10 of a
// node gets the further folder NNNNnnnn.pnt and the base name 0000000a; point 0 is the node
// itself.
std::filesystem::path nodeBase(const Outbound& outbound, const FtnAddress& node) {
  std::filesystem::path folder = outbound.folder;
  if (node.zone != outbound.zone) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03x", static_cast<unsigned>(node.zone));
    folder = folder.parent_path() / (folder.filename().string() + suffix);
  }
  if (!node.point) return folder / outboundBaseName(node);
  char point[16];
  std::snprintf(point, sizeof point, "0000%04x", static_cast<unsigned>(node.point & 0xffff));
  return folder / (outboundBaseName(node) + ".pnt") / point;
}

// The busy file, made only when there is none: removed when destroyed.
class BusyLock {
 public:
  explicit BusyLock(std::filesystem::path path) : path_(std::move(path)) {
    // O_EXCL makes the test and the creation one step, so two programs cannot both get the lock.
    const FileDescriptor descriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    // Only EEXIST means busy. Other failures, such as a missing right to write, throw, since they
    // would otherwise look like a busy node at every attempt.
    if (!descriptor && errno != EEXIST)
      throw std::system_error(errno, std::generic_category(), "cannot make " + path_.string());
    held_ = static_cast<bool>(descriptor);
    if (held_) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      // The file's existence is the lock, so a failed write of the process number changes nothing.
      [[maybe_unused]] const ssize_t written = ::write(descriptor.get(), pid.data(), pid.size());
    }
  }
  ~BusyLock() {
    // Without the test, a failed attempt would remove the busy file of whoever holds the node.
    if (held_) ::unlink(path_.c_str());
  }
  BusyLock(const BusyLock&) = delete;
  BusyLock& operator=(const BusyLock&) = delete;
  bool held() const { return held_; }

 private:
  std::filesystem::path path_;
  bool held_ = false;
};

// The file a flow file's line names, without the mark before it that says
// what to do with the file once sent ("^" remove, "#" truncate, "~" skip).
std::string namedFile(const std::string& line) {
  const std::string text = trim(line);
  return !text.empty() && (text[0] == '^' || text[0] == '#' || text[0] == '~' || text[0] == '-') ? text.substr(1)
                                                                                                 : text;
}

}  // namespace

std::filesystem::path flowFile(const Outbound& outbound, const FtnAddress& node) {
  return nodeBase(outbound, node).string() + outbound.flowExtension;
}

bool attachFiles(const Outbound& outbound, const FtnAddress& node, const std::vector<std::filesystem::path>& files) {
  const std::filesystem::path base = nodeBase(outbound, node);
  // Must come before the lock, because open does not make missing folders.
  std::filesystem::create_directories(base.parent_path());
  const BusyLock busy(base.string() + ".bsy");
  if (!busy.held()) return false;
  const std::filesystem::path flow = flowFile(outbound, node);
  std::set<std::string> named;
  // Read only under the lock, so that a mailer that honours it cannot change the list between this
  // look and the append below.
  if (const std::optional<std::string> text = readWholeFile(flow))
    for (const std::string& line : splitLines(*text)) named.insert(namedFile(line));
  std::string lines;
  for (const std::filesystem::path& file : files) {
    // Names are compared as text, so each path is made absolute and stripped of "." and ".." the
    // same way at every call.
    const std::string path = std::filesystem::absolute(file).lexically_normal().string();
    if (!named.count(path)) lines += "^" + path + "\n";
  }
  if (!lines.empty()) appendToFile(flow, lines, outboundLocation);
  return true;
}

}  // namespace vinylorn::league
