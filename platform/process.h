// Child processes: transfer programs and the sysop's shell, started with
// posix_spawn and an argument vector, never through a shell.
#pragma once

#include <string>
#include <vector>

namespace vinylorn {

struct ChildStreams {
  int input = -1;  // -1: inherited from the door
  int output = -1;
  int error = -1;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs argv[0] (a path, or a name looked up on PATH) and waits for it.
  // Returns its exit status, or -1 when it could not be started.
  virtual int run(const std::vector<std::string>& argv, ChildStreams streams) = 0;
};

class SpawnProcessRunner final : public ProcessRunner {
 public:
  int run(const std::vector<std::string>& argv, ChildStreams streams) override;
};

}  // namespace vinylorn
