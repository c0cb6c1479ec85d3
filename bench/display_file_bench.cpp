// Prints DisplayFile of a 1 MB screen file to a caller on a telnet socket
// (with the sysop's mirror on, as the door runs by default, and off) as a
// ratio to the same bytes written straight to a socket, and to a --stdio
// caller on a pipe as a ratio to the same bytes written straight to a pipe;
// then the time from the door's start to its caller's first byte as a ratio
// to that of a program that only writes one.
//
//   display_file_bench [VINYLORN [DATA-DIR]]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/screen_file.h"
#include "bench/support/scratch_folder.h"
#include "bench/support/stand_ins.h"
#include "door/door.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/port.h"
#include "platform/stream_port.h"
#include "platform/sysop_console.h"

extern char** environ;

namespace vinylorn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 5;


// Reads the far end of the line until it has `expected` bytes; the time
// at which the last one arrived.
class Drain {
 public:
  Drain(int descriptor, std::size_t expected)
      : thread_([this, descriptor, expected] {
          std::vector<char> buffer(65536);
          std::size_t received = 0;
          while (received < expected) {
            const ssize_t got = read(descriptor, buffer.data(), buffer.size());
            if (got <= 0) break;
            received += static_cast<std::size_t>(got);
          }
          finished_ = Clock::now();
          received_ = received;
        }) {}
  Clock::time_point finished() {
    thread_.join();
    return finished_;
  }
  std::size_t received() const { return received_; }

 private:
  Clock::time_point finished_;
  std::size_t received_ = 0;
  std::thread thread_;
};

double megabytesPerSecond(std::size_t bytes, Clock::duration took) {
  return static_cast<double>(bytes) / (1 << 20) / std::chrono::duration<double>(took).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

class Descriptors {
 public:
  Descriptors() = default;
  Descriptors(const Descriptors&) = delete;
  Descriptors& operator=(const Descriptors&) = delete;
  ~Descriptors() {
    for (int descriptor : owned_) close(descriptor);
  }
  int own(int descriptor) {
    owned_.push_back(descriptor);
    return descriptor;
  }

 private:
  std::vector<int> owned_;
};

// The door's ends and the caller's end of a connection.
struct Line {
  int doorInput = -1;
  int doorOutput = -1;
  int caller = -1;  // what the caller reads
};

enum class Kind { TelnetSocket, StdioPipe };

Line makeLine(Kind kind, Descriptors& descriptors) {
  if (kind == Kind::TelnetSocket) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
    return {descriptors.own(pair[0]), pair[0], descriptors.own(pair[1])};
  }
  int toDoor[2], fromDoor[2];
  if (pipe2(toDoor, O_CLOEXEC) != 0 || pipe2(fromDoor, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  descriptors.own(toDoor[1]);  // the caller types nothing but stays
  return {descriptors.own(toDoor[0]), descriptors.own(fromDoor[1]), descriptors.own(fromDoor[0])};
}

double displayFileRound(const std::string& content, Kind kind, bool mirror) {
  bench::ScratchFolder dir;
  dir.write("big.ans", content);
  bench::QuickClock quickClock;
  SystemClock lineClock;  // the caller's line waits for room in real time
  auto console = makeHeadlessConsole();
  bench::NoProcesses processes;
  MapEnvironment environment;
  Door door(DoorPlatform{quickClock, *console, processes, environment,
                         [](const CallerRecord&) { return std::unique_ptr<Port>(); }, dir.path()});
  door.caller.ansiMode = true;
  door.caller.colourMode = true;
  door.caller.localDisplay = mirror;
  door.caller.localMode = false;

  Descriptors descriptors;
  const Line line = makeLine(kind, descriptors);
  door.usePort(kind == Kind::TelnetSocket ? makeSocketPort(line.doorInput, true, 60, lineClock)
                                          : makeStdioPortOn(line.doorInput, line.doorOutput, 60, lineClock));
  door.port()->open();
  const std::size_t expected = content.size() - 1;  // DisplayFile never shows the last byte
  const auto start = Clock::now();
  Drain drain(line.caller, expected);
  door.DisplayFile("big.ans");
  door.flushCaller();  // as the wait for the caller's next key does
  const auto finished = drain.finished();
  door.port()->close();
  if (drain.received() < expected) throw std::runtime_error("the caller did not get the whole file");
  return megabytesPerSecond(expected, finished - start);
}

double directRound(const std::string& content, Kind kind) {
  Descriptors descriptors;
  const Line line = makeLine(kind, descriptors);
  const auto start = Clock::now();
  Drain drain(line.caller, content.size());
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t put = write(line.doorOutput, content.data() + written, content.size() - written);
    if (put <= 0) throw std::runtime_error("write");
    written += static_cast<std::size_t>(put);
  }
  const auto finished = drain.finished();
  return megabytesPerSecond(content.size(), finished - start);
}

// Starts a program with a socket as its standard input and output and waits
// for its first byte; milliseconds.
double firstByteRound(const std::vector<std::string>& command, const std::filesystem::path& folder) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + command[0]);
  pollfd ready{pair[0], POLLIN, 0};
  const bool gotByte = poll(&ready, 1, 10000) == 1;
  const auto first = Clock::now();
  close(pair[0]);  // the caller hangs up; the door ends on its own
  int status = 0;
  for (int tries = 0; tries < 100 && waitpid(child, &status, WNOHANG) == 0; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  if (!gotByte) throw std::runtime_error(command[0] + " sent nothing within 10 seconds");
  return std::chrono::duration<double, std::milli>(first - start).count();
}

double doorFirstByteRound(const std::filesystem::path& binary, const std::filesystem::path& data) {
  bench::ScratchFolder node;
  std::filesystem::copy(data, node.path(), std::filesystem::copy_options::recursive);
  return firstByteRound({binary.string(), "--stdio", "door.cfg"}, node.path());
}

struct Figure {
  std::vector<double> values;
  std::vector<double> ratios;
};

void printRatio(const char* what, const Figure& figure, const char* unit, const char* plain) {
  std::printf("  %-52s %8.1f %s  %5.2fx %s\n", what, median(figure.values), unit, median(figure.ratios), plain);
}

std::filesystem::path besideMe(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}

}  // namespace
}  // namespace vinylorn

int main(int argc, char** argv) {
  using namespace vinylorn;
  signal(SIGPIPE, SIG_IGN);
  const std::filesystem::path binary = argc > 1 ? std::filesystem::path(argv[1]) : besideMe("vinylorn");
  const std::filesystem::path data =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
  try {
    const std::string content = bench::screenFile();
    struct Variant {
      const char* name;
      Kind kind;
      bool mirror;
    };
    const Variant variants[] = {
        {"DisplayFile to a telnet socket caller, mirror on", Kind::TelnetSocket, true},
        {"DisplayFile to a telnet socket caller, mirror off", Kind::TelnetSocket, false},
        {"DisplayFile to a --stdio pipe caller, mirror on", Kind::StdioPipe, true},
        {"DisplayFile to a --stdio pipe caller, mirror off", Kind::StdioPipe, false},
    };
    Figure straight[2];
    std::vector<Figure> door(std::size(variants));
    // Each round measures every variant beside its plain write, so that the
    // ratios share the machine's load of the moment.
    for (int round = 0; round < rounds; ++round) {
      for (Kind kind : {Kind::TelnetSocket, Kind::StdioPipe}) {
        const double plain = directRound(content, kind);
        straight[static_cast<int>(kind)].values.push_back(plain);
        straight[static_cast<int>(kind)].ratios.push_back(1.0);
        for (std::size_t i = 0; i < std::size(variants); ++i) {
          if (variants[i].kind != kind) continue;
          const double shown = displayFileRound(content, kind, variants[i].mirror);
          door[i].values.push_back(shown);
          door[i].ratios.push_back(shown / plain);
        }
      }
    }
    std::printf("A 1 MB screen file, median of %d rounds:\n", rounds);
    printRatio("The same bytes written straight to a socket", straight[0], "MB/s", "");
    for (std::size_t i = 0; i < 2; ++i) printRatio(variants[i].name, door[i], "MB/s", "of the straight write");
    printRatio("The same bytes written straight to a pipe", straight[1], "MB/s", "");
    for (std::size_t i = 2; i < 4; ++i) printRatio(variants[i].name, door[i], "MB/s", "of the straight write");
    if (std::filesystem::exists(binary)) {
      Figure program, vinylorn;
      for (int round = 0; round < rounds; ++round) {
        const double plain = firstByteRound({"/bin/echo", "x"}, "/");
        const double doorStart = doorFirstByteRound(binary, data);
        program.values.push_back(plain);
        program.ratios.push_back(1.0);
        vinylorn.values.push_back(doorStart);
        vinylorn.ratios.push_back(doorStart / plain);
      }
      std::printf("Start to the caller's first byte, median of %d rounds:\n", rounds);
      printRatio("/bin/echo started on the socket", program, "ms  ", "");
      printRatio("The door (--stdio, DOOR.SYS)", vinylorn, "ms  ", "of /bin/echo's");
    } else {
      std::printf("Start to the caller's first byte: %s not built\n", binary.c_str());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "display_file_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
