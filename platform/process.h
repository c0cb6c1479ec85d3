// Child processes: transfer programs and the sysop's shell, started with
// posix_spawn and an argument vector, never through a shell. A child gets
// its three standard streams and no other descriptor of the door.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace vinylorn {

struct ChildStreams {
  // A descriptor, or one of these.
  static constexpr int inherited = -1;  // the door's own
  static constexpr int discarded = -2;  // nothing to read, and what is written goes nowhere
  int input = inherited;
  int output = inherited;
  int error = inherited;
};

// How a transfer program reaches the caller while it runs: the caller's
// line itself, or pipes that the door relays to the line (telnet).
class TransferLine {
 public:
  virtual ~TransferLine() = default;
  // The program's standard streams.
  virtual ChildStreams streams() const = 0;
  // Once the program was started (or failed to start): the door closes its
  // copies of the program's ends.
  virtual void programStarted() {}
  // Waits until the line has something to move, the descriptor ready (the
  // program's end) is readable, a signal arrives or milliseconds pass; then
  // moves what can be moved without blocking.
  virtual void wait(int ready, int milliseconds) = 0;
  // True once the caller is gone: a hang-up signal, a closed connection, a
  // lost carrier, or output not taken for the stall bound. Reads nothing of
  // what the caller sends.
  virtual bool callerGone() = 0;
  // After the program ended: what it sent last still goes to the caller,
  // unless the caller is gone, within the stall bound.
  virtual void finish() {}
};

// What a program on a line gets besides the line: the folder it runs in
// (empty: the door's) and where its error output goes, nowhere unless a
// descriptor is given.
struct LineSetting {
  std::filesystem::path folder;
  int error = ChildStreams::discarded;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs argv[0] (a path, or a name looked up on PATH) in folder (empty:
  // the door's) and waits for it. Returns its exit status (128 + the signal
  // that ended it), or -1 when it could not be started.
  virtual int run(const std::vector<std::string>& argv, ChildStreams streams, const std::filesystem::path& folder) = 0;
  // Runs argv in a process group of its own on line, and waits for it while
  // the line moves its bytes. keepRunning is asked at least once a second
  // and after every signal; when it says no, the whole group is ended (TERM,
  // then KILL after a grace period). Whatever is left of the group when its
  // leader ends is ended the same way, so nothing the program started keeps
  // the line. Returns as run does.
  virtual int runOnLine(const std::vector<std::string>& argv, TransferLine& line, const LineSetting& setting,
                        const std::function<bool()>& keepRunning) = 0;
};

// Reads the clock for a stopping group's grace period.
class SpawnProcessRunner final : public ProcessRunner {
 public:
  explicit SpawnProcessRunner(MonotonicClock& clock) : clock_(clock) {}
  int run(const std::vector<std::string>& argv, ChildStreams streams, const std::filesystem::path& folder) override;
  int runOnLine(const std::vector<std::string>& argv, TransferLine& line, const LineSetting& setting,
                const std::function<bool()>& keepRunning) override;

 private:
  MonotonicClock& clock_;
};

// The program called name in folder, else in the first folder of
// searchPath (PATH's form) that has it, as something to run; nullopt when
// none has a regular executable file of that name.
std::optional<std::string> findProgram(const std::filesystem::path& folder, std::string_view name,
                                       std::string_view searchPath);

}  // namespace vinylorn
