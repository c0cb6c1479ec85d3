#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/file_descriptor.h"
#include "platform/retry_on_interrupt.h"

extern char** environ;

namespace vinylorn {

namespace {

using std::chrono::milliseconds;

// How long a transfer program's group has between TERM and KILL.
constexpr milliseconds groupGrace{1000};
// How often the group is looked at once its leader is gone.
constexpr milliseconds stragglerInterval{20};
constexpr int watchMilliseconds = 1000;

int statusOf(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  return 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
}

// posix_spawn's file actions and attributes, released on every way out.
class SpawnPlan {
 public:
  SpawnPlan() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attributes_);
  }
  ~SpawnPlan() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attributes_);
  }
  SpawnPlan(const SpawnPlan&) = delete;
  SpawnPlan& operator=(const SpawnPlan&) = delete;

  void streams(const ChildStreams& streams) {
    const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    const int sources[] = {streams.input, streams.output, streams.error};
    for (int i = 0; i < 3; ++i) {
      if (sources[i] == ChildStreams::discarded)
        posix_spawn_file_actions_addopen(&actions_, targets[i], "/dev/null", O_RDWR, 0);
      else if (sources[i] >= 0 && sources[i] != targets[i])
        posix_spawn_file_actions_adddup2(&actions_, sources[i], targets[i]);
    }
    // A descriptor the door got without close-on-exec (the board's socket)
    // is the caller's line: no child may keep it.
    posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1);
  }

  // The door ignores SIGPIPE and catches the hang-up signals; a child gets
  // them at their defaults.
  void signalDefaults() {
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    flags_ |= POSIX_SPAWN_SETSIGDEF;
  }

  // Empty: the door's folder.
  void folder(const std::filesystem::path& folder) {
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str());
  }

  // A group of its own, in front on terminal when that is given.
  void ownGroup(int terminal) {
    posix_spawnattr_setpgroup(&attributes_, 0);
    flags_ |= POSIX_SPAWN_SETPGROUP;
    if (terminal >= 0) posix_spawn_file_actions_addtcsetpgrp_np(&actions_, terminal);
  }

  pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_setflags(&attributes_, flags_);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions_, &attributes_, args.data(), environ) != 0) return -1;
    return pid;
  }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  short flags_ = 0;
};

pid_t spawnChild(const std::vector<std::string>& argv, const ChildStreams& streams, const std::filesystem::path& folder,
                 bool ownGroup, int terminal) {
  if (argv.empty()) return -1;
  SpawnPlan plan;
  if (ownGroup) plan.ownGroup(terminal);
  plan.streams(streams);
  plan.folder(folder);
  plan.signalDefaults();
  return plan.spawn(argv);
}

int waitFor(pid_t pid) {
  int raw = 0;
  if (retryOnInterrupt([&] { return waitpid(pid, &raw, 0); }) < 0) return -1;
  return statusOf(raw);
}

// A child leading a process group of its own. The group is ended however
// the wait for it ends, its leader's own end included, so nothing of it
// outlives the wait.
class RunningGroup {
 public:
  // Through syscall: this C library's <sys/pidfd.h> lacks C linkage for C++.
  RunningGroup(pid_t leader, MonotonicClock& clock)
      : leader_(leader), clock_(clock), endNotice_(static_cast<int>(syscall(SYS_pidfd_open, leader, 0))) {}
  ~RunningGroup() { end(); }
  RunningGroup(const RunningGroup&) = delete;
  RunningGroup& operator=(const RunningGroup&) = delete;

  // Readable once the leader has ended, so a wait need not look on a timer;
  // -1 on a kernel without process descriptors.
  int endNotice() const { return endNotice_.get(); }

  // True once the leader has ended. It is reaped only when its group has
  // been dealt with: until then its id cannot go to another process, so no
  // signal to the group can reach anyone else.
  bool ended() {
    if (exited_) return true;
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(leader_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      exited_ = reaped_ = true;
      return true;
    }
    if (info.si_pid == 0) return false;
    exited_ = true;
    status_ = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
    return true;
  }

  // TERM (and CONT, so that a stopped member can act on it), the grace
  // period, then KILL for what is left; the leader reaped. After the leader
  // is reaped the group's id stays the group's while any member lives.
  void end() {
    if (reaped_) return;
    kill(-leader_, SIGTERM);
    kill(-leader_, SIGCONT);
    const milliseconds deadline = clock_.elapsed() + groupGrace;
    while (!ended() && until(deadline).count() > 0) waitForEnd(until(deadline));
    if (!exited_) {
      kill(-leader_, SIGKILL);
      status_ = waitFor(leader_);
      reaped_ = true;
      return;
    }
    waitFor(leader_);
    reaped_ = true;
    while (kill(-leader_, 0) == 0 && until(deadline).count() > 0) std::this_thread::sleep_for(stragglerInterval);
    if (kill(-leader_, 0) == 0) kill(-leader_, SIGKILL);
  }

  int status() const { return status_; }

 private:
  milliseconds until(milliseconds deadline) const { return deadline - clock_.elapsed(); }

  void waitForEnd(milliseconds limit) const {
    if (!endNotice_) {
      std::this_thread::sleep_for(std::min(limit, stragglerInterval));
      return;
    }
    pollfd ready{endNotice_.get(), POLLIN, 0};
    poll(&ready, 1, static_cast<int>(limit.count()));
  }

  pid_t leader_;
  MonotonicClock& clock_;
  FileDescriptor endNotice_;
  bool exited_ = false;
  bool reaped_ = false;
  int status_ = -1;
};

// The door's controlling terminal, when the line is that terminal and the
// door's group is in front on it: a child in a group of its own must be in
// front instead, or reading the line would stop it. The door takes its
// place back when done.
class FrontTerminal {
 public:
  explicit FrontTerminal(int descriptor)
      : descriptor_(descriptor >= 0 && isatty(descriptor) && tcgetpgrp(descriptor) == getpgrp() ? descriptor : -1) {}
  ~FrontTerminal() {
    if (descriptor_ < 0) return;
    // From behind, tcsetpgrp would stop the door with SIGTTOU.
    sigset_t ttou;
    sigset_t saved;
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    sigprocmask(SIG_BLOCK, &ttou, &saved);
    tcsetpgrp(descriptor_, getpgrp());
    sigprocmask(SIG_SETMASK, &saved, nullptr);
  }
  FrontTerminal(const FrontTerminal&) = delete;
  FrontTerminal& operator=(const FrontTerminal&) = delete;

  // -1 when the child needs no place in front.
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

bool runnable(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(path, ignored) && access(path.c_str(), X_OK) == 0;
}

}  // namespace

int SpawnProcessRunner::run(const std::vector<std::string>& argv, ChildStreams streams,
                            const std::filesystem::path& folder) {
  const pid_t pid = spawnChild(argv, streams, folder, false, -1);
  return pid < 0 ? -1 : waitFor(pid);
}

int SpawnProcessRunner::runOnLine(const std::vector<std::string>& argv, TransferLine& line, const LineSetting& setting,
                                  const std::function<bool()>& keepRunning) {
  ChildStreams streams = line.streams();
  streams.error = setting.error;
  const FrontTerminal terminal(streams.input);
  const pid_t pid = spawnChild(argv, streams, setting.folder, true, terminal.descriptor());
  line.programStarted();
  if (pid < 0) return -1;
  int status = -1;
  {
    RunningGroup group(pid, clock_);
    while (!group.ended()) {
      if (!keepRunning()) {
        group.end();
        break;
      }
      line.wait(group.endNotice(), watchMilliseconds);
    }
    status = group.status();
  }
  line.finish();
  return status;
}

std::optional<std::string> findProgram(const std::filesystem::path& folder, std::string_view name,
                                       std::string_view searchPath) {
  if (runnable(folder / name)) return (folder / name).string();
  for (std::size_t start = 0; start <= searchPath.size();) {
    std::size_t end = searchPath.find(':', start);
    if (end == std::string_view::npos) end = searchPath.size();
    const std::string_view entry = searchPath.substr(start, end - start);
    // An empty entry would mean the current folder, already looked at.
    if (!entry.empty() && runnable(std::filesystem::path(entry) / name))
      return (std::filesystem::path(entry) / name).string();
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace vinylorn
