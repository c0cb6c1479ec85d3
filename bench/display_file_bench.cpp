// Prints three figures: the throughput of DisplayFile of a 1 MB screen file
// to a telnet caller on a socket, the same bytes written straight to the
// socket, and the time from the door's start to the first byte its caller
// receives.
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
#include <string>
#include <thread>
#include <vector>

#include "door/door.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/port.h"
#include "platform/sysop_console.h"
#include "tests/support/fakes.h"
#include "tests/support/temp_dir.h"

// POSIX leaves this declaration to the program; firstByteRound hands it to posix_spawn so that the
// door gets this process's environment.
extern char** environ;

namespace vinylorn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t screenSize = 1 << 20;
constexpr int rounds = 5;

// CP437 art as BBS screens have it: colour changes, blocks and text.
std::string screenFile() {
  const std::string line =
      "\x1b[1;33;40m\xDB\xDB\xB2\xB2\xB1\xB0 \x1b[0;36;40mVinylorn \x1b[1;37;44m Top of the charts \x1b[0m"
      " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 \xFE \xFE \xFE\r\n";
  std::string text;
  while (text.size() < screenSize) text += line;
  text.resize(screenSize);
  return text;
}

// Reads the far end of the socket until it has `expected` bytes; the time
// at which the last one arrived.
class Drain {
 public:
  Drain(int descriptor, std::size_t expected)
      : thread_([this, descriptor, expected] {
          std::vector<char> buffer(65536);
          std::size_t received = 0;
          while (received < expected) {
            const ssize_t got = read(descriptor, buffer.data(), buffer.size());
            // End of stream or an error ends the count early; received() then stays below
            // expected, which displayFileRound reports as a failure.
            if (got <= 0) break;
            received += static_cast<std::size_t>(got);
          }
          finished_ = Clock::now();
          received_ = received;
        }) {}
  // Call it once, and before received(): the join makes the thread's results visible here, and a
  // thread cannot be joined twice.
  Clock::time_point finished() {
    thread_.join();
    return finished_;
  }
  std::size_t received() const { return received_; }

 private:
  Clock::time_point finished_;
  std::size_t received_ = 0;
  // Must stay the last member: members are initialised in order of declaration, and a thread
  // started earlier could have its results overwritten by the initialisers of the other two.
  std::thread thread_;
};

// A megabyte here is 1048576 bytes: that many in 0.01 s give 100.
double megabytesPerSecond(std::size_t bytes, Clock::duration took) {
  return static_cast<double>(bytes) / (1 << 20) / std::chrono::duration<double>(took).count();
}

// Sorts a copy, so the caller's order survives. Five values give index 2, the third smallest; an
// even count would give the upper of the middle two. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each round has its own folder, Door and socket pair. The time runs until Drain has the last
// byte, not until DisplayFile returns, because bytes may still lie in the socket's buffer then.
double displayFileRound(const std::string& content) {
  testing::TempDir dir;
  dir.write("big.ans", content);
  testing::FakeClock fakeClock;
  SystemClock lineClock;  // the caller's line waits for room in real time
  auto console = makeHeadlessConsole();
  testing::FakeProcessRunner processes;
  MapEnvironment environment;
  Door door(DoorPlatform{fakeClock, *console, processes, environment,
                         [](const CallerRecord&) { return std::unique_ptr<Port>(); }, dir.path()});
  door.caller.ansiMode = true;
  door.caller.colourMode = true;
  door.caller.localDisplay = true;
  door.caller.localMode = false;

  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
  door.usePort(makeSocketPort(pair[0], true, 60, lineClock));
  door.port()->open();
  // Of 1048576 bytes, 1048575 are awaited. Waiting for one more would block, since the port is
  // closed only after finished() returns.
  const std::size_t expected = content.size() - 1;  // DisplayFile never shows the last byte
  const auto start = Clock::now();
  Drain drain(pair[1], expected);
  door.DisplayFile("big.ans");
  const auto finished = drain.finished();
  door.port()->close();
  close(pair[1]);
  if (drain.received() < expected) throw std::runtime_error("the caller did not get the whole file");
  return megabytesPerSecond(expected, finished - start);
}

double directRound(const std::string& content) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
  const auto start = Clock::now();
  // The reader must be running before the writes: a blocking write of a megabyte stalls once the
  // socket's buffer is full and nobody empties it.
  Drain drain(pair[1], content.size());
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t put = write(pair[0], content.data() + written, content.size() - written);
    if (put <= 0) throw std::runtime_error("write");
    written += static_cast<std::size_t>(put);
  }
  const auto finished = drain.finished();
  close(pair[0]);
  close(pair[1]);
  return megabytesPerSecond(content.size(), finished - start);
}

// Starts the door for a --stdio caller on a socket and waits for its first byte.
double firstByteRound(const std::filesystem::path& binary, const std::filesystem::path& data) {
  // The door runs in a copy of the data, so files it changes there leave the original alone and
  // each round starts alike.
  testing::TempDir node;
  std::filesystem::copy(data, node.path(), std::filesystem::copy_options::recursive);
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copies on 0 and 1 lose the close-on-exec flag and reach the door. It does not inherit
  // pair[0], so closing that one later really hangs up.
  posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
  posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, node.path().c_str());
  const std::string program = binary.string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--stdio"),
                             const_cast<char*>("door.cfg"), nullptr};
  pid_t child = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);
  pollfd ready{pair[0], POLLIN, 0};
  const bool gotByte = poll(&ready, 1, 10000) == 1;
  // Taken before the door is wound up, so its shutdown is not in the figure; the start of the
  // process is.
  const auto first = Clock::now();
  close(pair[0]);  // the caller hangs up; the door ends on its own
  int status = 0;
  // A waitpid result of 0 means the door still runs: it gets 100 waits of 50 ms, 5 seconds in all,
  // to end.
  for (int tries = 0; tries < 100 && waitpid(child, &status, WNOHANG) == 0; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // If the loop has already reaped the door, this returns -1, not 0, so no kill goes to a process
  // number that may be in use again.
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  if (!gotByte) throw std::runtime_error("the door sent nothing within 10 seconds");
  return std::chrono::duration<double, std::milli>(first - start).count();
}

// Looks one folder above the running program's own: for /b/bench/display_file_bench the name
// vinylorn gives /b/vinylorn. The link read here is Linux's path to the running program.
std::filesystem::path besideMe(const std::string& name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / name;
}

}  // namespace
}  // namespace vinylorn

int main(int argc, char** argv) {
  using namespace vinylorn;
  // A write to a closed socket then fails with an error instead of ending the process. The spawned
  // door inherits the ignored signal.
  signal(SIGPIPE, SIG_IGN);
  const std::filesystem::path binary = argc > 1 ? std::filesystem::path(argv[1]) : besideMe("vinylorn");
  const std::filesystem::path data =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
  try {
    const std::string content = screenFile();
    std::vector<double> door, direct, firstByte;
    for (int round = 0; round < rounds; ++round) {
      door.push_back(displayFileRound(content));
      direct.push_back(directRound(content));
    }
    std::printf("DisplayFile of a 1 MB screen to a telnet socket caller: %8.1f MB/s (median of %d)\n", median(door),
                rounds);
    std::printf("The same bytes written straight to the socket:          %8.1f MB/s\n", median(direct));
    // A missing door program is no failure: the first two figures stand and the status stays 0.
    if (std::filesystem::exists(binary)) {
      for (int round = 0; round < rounds; ++round) firstByte.push_back(firstByteRound(binary, data));
      std::printf("Start to the caller's first byte (--stdio, DOOR.SYS):   %8.1f ms (median of %d)\n",
                  median(firstByte), rounds);
    } else {
      std::printf("Start to the caller's first byte: %s not built\n", binary.c_str());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "display_file_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
