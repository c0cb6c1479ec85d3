// A redraw as the caller sees it: the caller on a loopback TCP connection
// presses a key at a one-key prompt, the door echoes it and shows a screen
// file over telnet (the sysop's mirror on, as the door runs by default),
// and the time runs from the key to the caller's last byte. Beside it, in
// the same run and on the same kind of connection, a plain server that
// waits for a key and writes the same bytes. Screens of 4 KB, 64 KB and
// 1 MB, with 0xFF (which telnet doubles) one byte in 19, as in ANSI art,
// and one in 1,000. Then the system calls of one redraw, counted by strace
// on the door's thread and on the plain server's, and the time from the
// door's start to its caller's first byte beside that of /bin/echo.
//
// The caller's thread keeps to one processor and every server's thread to
// another, the same for all of them: left to the scheduler, where two
// threads land moves a loopback redraw's time by as much as half, and a
// thread keeps its place for the whole of a measurement.
//
//   display_file_bench [VINYLORN [DATA-DIR]]
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/screen_file.h"
#include "bench/support/stand_ins.h"
#include "door/door.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/port.h"
#include "platform/sysop_console.h"
#include "testkit/temp_dir.h"

// POSIX leaves this declaration to the program; firstByteRound hands it to posix_spawn so that the
// door gets this process's environment.
extern char** environ;

namespace vinylorn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 5;
// A round's figures are the medians of this many redraws of each side, taken
// in turn: a single redraw now and then waits for TCP's delayed
// acknowledgement or for a busy core.
constexpr int pairsPerRound = 15;
constexpr int countedRedraws = 10;
constexpr int warmUps = 2;
constexpr char key = '9';

// The descriptor of a socket call that must have succeeded.
FileDescriptor checked(int descriptor) {
  if (descriptor < 0) throw std::runtime_error("socket");
  return FileDescriptor(descriptor);
}

// Both ends of one loopback TCP connection.
struct Connection {
  FileDescriptor server;
  FileDescriptor caller;
};

Connection loopbackConnection() {
  const FileDescriptor listener = checked(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.get(), 1) != 0 ||
      getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("listen on loopback");
  FileDescriptor caller = checked(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (connect(caller.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("connect on loopback");
  return {checked(accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC)), std::move(caller)};
}

void sendAll(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (put <= 0) throw std::runtime_error("send");
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// What arrives until the line has been quiet for a quarter of a second.
std::string readUntilQuiet(int descriptor) {
  std::string bytes;
  char buffer[65536];
  pollfd ready{descriptor, POLLIN, 0};
  while (poll(&ready, 1, 250) == 1) {
    const ssize_t got = recv(descriptor, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

// The caller's side of one redraw: the key, then expected bytes; milliseconds.
double keyToLastByte(int caller, std::size_t expected) {
  char buffer[65536];
  const auto start = Clock::now();
  sendAll(caller, std::string_view(&key, 1));
  std::size_t received = 0;
  while (received < expected) {
    const ssize_t got = recv(caller, buffer, sizeof buffer, 0);
    if (got <= 0) throw std::runtime_error("the line closed before the last byte");
    received += static_cast<std::size_t>(got);
  }
  const auto finished = Clock::now();
  if (received != expected) throw std::runtime_error("more bytes came than the redraw has");
  return std::chrono::duration<double, std::milli>(finished - start).count();
}

pid_t threadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The processors the caller and the servers keep to: the first two this
// process may use, or none on a machine with one.
struct Processors {
  int caller = -1;
  int server = -1;
};

Processors chooseProcessors() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return {};
  std::vector<int> usable;
  for (int cpu = 0; cpu < CPU_SETSIZE && usable.size() < 2; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) usable.push_back(cpu);
  }
  if (usable.size() < 2) return {};
  return {usable[0], usable[1]};
}

// Keeps the calling thread to one processor (none: where it is).
void keepTo(int cpu) {
  if (cpu < 0) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

// The processor time a thread has used so far, in milliseconds: what a
// side spends on a redraw, apart from the waits for the machine's other work.
double processorMilliseconds(std::thread& thread) {
  clockid_t clock;
  timespec used{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// The door on the server's end of a connection, redrawing the screen after
// each of the caller's keys, redraws times.
class DoorSide {
 public:
  DoorSide(int server, const std::string& screen, int redraws, bool mirror, int processor)
      : thread_([this, server, &screen, redraws, mirror, processor] {
          keepTo(processor);
          run(server, screen, redraws, mirror);
        }) {}
  DoorSide(const DoorSide&) = delete;
  DoorSide& operator=(const DoorSide&) = delete;
  ~DoorSide() { thread_.join(); }
  pid_t thread() const { return threadId_.load(); }
  double processorTime() { return processorMilliseconds(thread_); }

 private:
  void run(int server, const std::string& screen, int redraws, bool mirror) {
    testing::TempDir dir;
    dir.write("screen.ans", screen);
    SystemClock clock;
    auto console = makeHeadlessConsole();
    bench::NoProcesses processes;
    MapEnvironment environment;
    Door door(DoorPlatform{clock, *console, processes, environment,
                           [](const CallerRecord&) { return std::unique_ptr<Port>(); }, dir.path()});
    door.caller.ansiMode = true;
    door.caller.colourMode = true;
    door.caller.localDisplay = mirror;
    door.caller.localMode = false;
    door.caller.minutesLeft = 600;
    door.caller.minutesLeftOnEntry = 600;
    door.caller.doorStartMinute = static_cast<std::int16_t>(door.watch().MinuteOfDay());
    door.caller.logonMinute = door.caller.doorStartMinute;
    door.line().use(makeSocketPort(server, true, 60, clock));
    door.line().port()->open();
    threadId_ = threadId();
    try {
      for (int i = 0; i < redraws; ++i) {
        // As the main menu does: a one-key reply, then the menu again.
        door.LineInput({.maximumLength = 1, .endAtMaximum = true, .echo = true});
        door.ClearScreen(0);
        door.DisplayFile("screen.ans");
        // The wait for the next key writes it all out at once.
        door.PrintText("Your choice : ", {.foreground = 7, .row = 23, .column = 4});
      }
    } catch (...) {
      // The door ended the call (a lost caller): the caller's side says so.
    }
    door.line().port()->close();
  }

  std::atomic<pid_t> threadId_{0};
  std::thread thread_;
};

// A plain server: waits for a key and writes the bytes, redraws times.
class PlainSide {
 public:
  PlainSide(int server, const std::string& bytes, int redraws, int processor)
      : thread_([this, server, &bytes, redraws, processor] {
          keepTo(processor);
          threadId_ = threadId();
          char typed;
          for (int i = 0; i < redraws && recv(server, &typed, 1, 0) == 1; ++i) sendAll(server, bytes);
        }) {}
  PlainSide(const PlainSide&) = delete;
  PlainSide& operator=(const PlainSide&) = delete;
  ~PlainSide() { thread_.join(); }
  pid_t thread() const { return threadId_.load(); }
  double processorTime() { return processorMilliseconds(thread_); }

 private:
  std::atomic<pid_t> threadId_{0};
  std::thread thread_;
};

// The caller hanging up when it leaves, however it leaves, so that the
// server's side ends.
struct HangUp {
  int caller;
  ~HangUp() { shutdown(caller, SHUT_RDWR); }
};

template <typename Side>
void waitForStart(const Side& side) {
  while (side.thread() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The system calls of one thread per redraw, from strace; -1 when strace
// cannot be run.
double systemCallsPerRedraw(pid_t thread, int caller, std::size_t expected) {
  testing::TempDir dir;
  const std::string log = (dir.path() / "calls").string();
  const std::string tid = std::to_string(thread);
  const char* argv[] = {"strace", "-qq", "-o", log.c_str(), "-p", tid.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t tracer = 0;
  const int spawned = posix_spawnp(&tracer, "strace", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // attached, and the thread in its wait
  for (int i = 0; i < countedRedraws; ++i) keyToLastByte(caller, expected);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(tracer, SIGINT);
  int status = 0;
  waitpid(tracer, &status, 0);
  std::ifstream calls(log);
  int count = 0;
  for (std::string line; std::getline(calls, line);) {
    // The wait strace found the thread in, and the one it left it in, are
    // no part of the redraws.
    if (line.find("restart_syscall") != std::string::npos || line.find("<unfinished") != std::string::npos) continue;
    if (line.find(" = ") != std::string::npos) ++count;
  }
  return count == 0 ? -1 : static_cast<double>(count) / countedRedraws;
}

struct Figure {
  std::vector<double> values;
  std::vector<double> ratios;
  std::vector<double> processor;  // milliseconds per redraw
};

// Sorts a copy, so the caller's order survives. Five values give index 2, the third smallest; an
// even count would give the upper of the middle two. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Result {
  std::size_t bytes = 0;  // what the caller receives for one redraw
  Figure door;
  Figure withoutMirror;
  Figure plain;
  double doorCalls = -1;
  double plainCalls = -1;
};

// A door on a loopback connection that the caller has agreed binary with
// and has seen redraw twice, the first redraw starting from a fresh screen
// and the later ones alike.
struct DoorLine {
  Connection line;
  DoorSide door;
  HangUp hangUp;
  std::string redraw;

  DoorLine(const std::string& screen, int redraws, bool mirror, int processor)
      : line(loopbackConnection()),
        door(line.server.get(), screen, redraws, mirror, processor),
        hangUp{line.caller.get()} {
    waitForStart(door);
    // The caller's client agrees to binary both ways, as BBS terminals do.
    sendAll(line.caller.get(), std::string_view("\xFF\xFD\x00\xFF\xFB\x00", 6));
    readUntilQuiet(line.caller.get());
    for (int i = 0; i < warmUps; ++i) {
      sendAll(line.caller.get(), std::string_view(&key, 1));
      redraw = readUntilQuiet(line.caller.get());
    }
    if (redraw.size() + 1 < screen.size()) {
      throw std::runtime_error("the caller got " + std::to_string(redraw.size()) + " bytes of a screen of " +
                               std::to_string(screen.size()));
    }
  }
  int caller() const { return line.caller.get(); }
};

// Rounds of key to last byte on the plain server's connection and the
// doors', one after the other, so that each ratio shares the machine's load
// of its moment.
Result measureScreen(const std::string& screen, int serverProcessor) {
  constexpr int redraws = warmUps + rounds * pairsPerRound + countedRedraws + 1;
  Result result;
  DoorLine door(screen, redraws, true, serverProcessor);
  DoorLine withoutMirror(screen, redraws, false, serverProcessor);
  if (withoutMirror.redraw != door.redraw) throw std::runtime_error("the mirror changed what the caller got");
  result.bytes = door.redraw.size();

  const Connection plainLine = loopbackConnection();
  PlainSide plain(plainLine.server.get(), door.redraw, redraws, serverProcessor);
  const HangUp hangUpOnPlain{plainLine.caller.get()};
  waitForStart(plain);
  keyToLastByte(plainLine.caller.get(), result.bytes);
  for (int round = 0; round < rounds; ++round) {
    std::vector<double> straight, shown, bare, ratios, bareRatios;
    const double plainStart = plain.processorTime();
    const double doorStart = door.door.processorTime();
    const double bareStart = withoutMirror.door.processorTime();
    for (int pair = 0; pair < pairsPerRound; ++pair) {
      straight.push_back(keyToLastByte(plainLine.caller.get(), result.bytes));
      shown.push_back(keyToLastByte(door.caller(), result.bytes));
      bare.push_back(keyToLastByte(withoutMirror.caller(), result.bytes));
      ratios.push_back(shown.back() / straight.back());
      bareRatios.push_back(bare.back() / straight.back());
    }
    result.plain.values.push_back(median(straight));
    result.door.values.push_back(median(shown));
    result.door.ratios.push_back(median(ratios));
    result.withoutMirror.values.push_back(median(bare));
    result.withoutMirror.ratios.push_back(median(bareRatios));
    result.plain.processor.push_back((plain.processorTime() - plainStart) / pairsPerRound);
    result.door.processor.push_back((door.door.processorTime() - doorStart) / pairsPerRound);
    result.withoutMirror.processor.push_back((withoutMirror.door.processorTime() - bareStart) / pairsPerRound);
  }
  result.doorCalls = systemCallsPerRedraw(door.door.thread(), door.caller(), result.bytes);
  result.plainCalls = systemCallsPerRedraw(plain.thread(), plainLine.caller.get(), result.bytes);
  return result;
}

// Starts a program with a socket as its standard input and output and waits
// for its first byte; milliseconds.
double firstByteRound(const std::vector<std::string>& command, const std::filesystem::path& folder) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
  FileDescriptor callerEnd(pair[0]);
  FileDescriptor doorEnd(pair[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, doorEnd.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, doorEnd.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  doorEnd = FileDescriptor();
  if (spawned != 0) throw std::runtime_error("cannot start " + command[0]);
  pollfd ready{callerEnd.get(), POLLIN, 0};
  const bool gotByte = poll(&ready, 1, 10000) == 1;
  const auto first = Clock::now();
  callerEnd = FileDescriptor();  // the caller hangs up; the door ends on its own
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
  testing::TempDir node;
  std::filesystem::copy(data, node.path(), std::filesystem::copy_options::recursive);
  return firstByteRound({binary.string(), "--stdio", "door.cfg"}, node.path());
}

std::string sizeName(std::size_t size) {
  return size >= (1 << 20) ? std::to_string(size >> 20) + " MB" : std::to_string(size >> 10) + " KB";
}

std::string callsText(double calls) {
  if (calls < 0) return "(strace not run)";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", calls);
  return text;
}

std::string ratioText(const Figure& figure) {
  const auto [low, high] = std::minmax_element(figure.ratios.begin(), figure.ratios.end());
  char text[48];
  std::snprintf(text, sizeof text, "%5.2fx (%4.2f-%4.2f)", median(figure.ratios), *low, *high);
  return text;
}

void printResult(std::size_t size, std::size_t oneIn, const Result& r) {
  std::printf("  %-6s 0xFF 1 in %-5zu %9zu  %8.3f  %8.3f   %-20s %8.3f   %-20s %5s / %-5s  %.3f / %.3f / %.3f\n",
              sizeName(size).c_str(), oneIn, r.bytes, median(r.door.values), median(r.plain.values),
              ratioText(r.door).c_str(), median(r.withoutMirror.values), ratioText(r.withoutMirror).c_str(),
              callsText(r.doorCalls).c_str(), callsText(r.plainCalls).c_str(), median(r.door.processor),
              median(r.withoutMirror.processor), median(r.plain.processor));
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
  signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const Processors processors = chooseProcessors();
  keepTo(processors.caller);
  const std::filesystem::path binary = argc > 1 ? std::filesystem::path(argv[1]) : besideMe("vinylorn");
  const std::filesystem::path data =
      argc > 2 ? std::filesystem::path(argv[2]) : std::filesystem::path(__FILE__).parent_path().parent_path() / "data";
  try {
    std::printf(
        "A key at a one-key prompt to the caller's last byte of the screen shown after it, over\n"
        "loopback TCP with telnet, beside a plain server writing the same bytes and the door\n"
        "without the sysop's mirror; each of %d rounds takes the medians of %d redraws of each in\n"
        "turn; milliseconds and ratios to the plain server are the medians of the rounds, with\n"
        "the ratios' range; system calls per redraw; processor time per redraw (ms) of the door,\n"
        "the door without the mirror and the plain server:\n",
        rounds, pairsPerRound);
    std::printf("  %-6s %-15s %9s  %8s  %8s   %-20s %8s   %-20s %-15s %s\n", "screen", "", "bytes", "door", "plain",
                "ratio", "no mirror", "ratio", "calls door/plain", "processor");
    for (std::size_t size : {std::size_t{4} << 10, std::size_t{64} << 10, bench::screenSize}) {
      for (std::size_t oneIn : {std::size_t{19}, std::size_t{1000}}) {
        printResult(size, oneIn, measureScreen(bench::screenFile(size, oneIn), processors.server));
      }
    }
    if (std::filesystem::exists(binary)) {
      std::vector<double> program, vinylorn, ratios;
      for (int round = 0; round < rounds; ++round) {
        program.push_back(firstByteRound({"/bin/echo", "x"}, "/"));
        vinylorn.push_back(doorFirstByteRound(binary, data));
        ratios.push_back(vinylorn.back() / program.back());
      }
      std::printf("Start to the caller's first byte, median of %d rounds:\n", rounds);
      std::printf("  /bin/echo started on a socket %8.1f ms\n", median(program));
      std::printf("  the door (--stdio, DOOR.SYS)  %8.1f ms  %5.2fx /bin/echo's\n", median(vinylorn), median(ratios));
    } else {
      std::printf("Start to the caller's first byte: %s not built\n", binary.c_str());
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "display_file_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
