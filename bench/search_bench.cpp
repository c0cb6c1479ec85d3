// A search with no match over a large music.dat with the caller on a real
// socket, as a ratio to a plain loop reading the same file a record at a
// time, with the bytes the caller was sent; the peak memory of each size
// shows that a search holds a block of the file, whatever its length.
#include <fcntl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "bench/support/generated_album.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_descriptor.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/sysop_console.h"
#include "testkit/temp_dir.h"

namespace vinylorn {
namespace {

using Seconds = std::chrono::duration<double>;

long peakMemoryKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

long residentKilobytes() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * sysconf(_SC_PAGESIZE) / 1024;
}

// Written a thousand records at a time, so the generator itself stays small.
void generateMusicFile(const std::filesystem::path& folder, int records) {
  const FileDescriptor file(::open((folder / music::fileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  std::string batch;
  for (int k = 1; k <= records; ++k) {
    const MusicRecord record = bench::generatedAlbum(k, 977, 20);
    batch += encodeMusicRecord(record);
    if (k % 1000 == 0 || k == records) {
      if (::write(file.get(), batch.data(), batch.size()) != static_cast<ssize_t>(batch.size())) std::perror("write");
      batch.clear();
    }
  }
}

double plainReadSeconds(const std::filesystem::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  {
    const FileDescriptor file(::open((folder / music::fileName).c_str(), O_RDONLY | O_CLOEXEC));
    char record[music::recordSize];
    long long records = 0;
    while (::read(file.get(), record, sizeof record) == static_cast<ssize_t>(sizeof record)) ++records;
  }
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct SearchFigures {
  double seconds = 0;
  long long callerBytes = 0;
};

// The whole search as a caller sees it: the key, every progress screen, and
// the Enter at "End of Records.".
SearchFigures timeSearch(const std::filesystem::path& folder) {
  int pair[2];
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
  const FileDescriptor doorEnd(pair[0]);
  const FileDescriptor callerEnd(pair[1]);
  const std::string keys = "NO SUCH TITLE\r\r";
  if (::write(callerEnd.get(), keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");

  std::atomic<long long> received{0};
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(callerEnd.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      received += n;
    }
  });

  SystemClock clock;
  auto console = makeHeadlessConsole();
  SpawnProcessRunner processes(clock);
  MapEnvironment environment;
  Door door(DoorPlatform{clock, *console, processes, environment,
                         [](const CallerRecord&) { return std::unique_ptr<Port>(); }, folder});
  door.line().use(makeSocketPort(doorEnd.get(), false, 60, clock));
  door.line().port()->open();
  CallerRecord& caller = door.caller;
  caller.callerName = "BENCH CALLER";
  caller.connectSpeed = "38400";
  caller.ansiMode = caller.colourMode = caller.localDisplay = true;
  caller.minutesLeftOnEntry = caller.minutesLeft = 600;
  caller.logonMinute = caller.doorStartMinute = door.watch().MinuteOfDay();
  door.output().placeCursor(1, 1);
  App app(door, folder, clock);

  const auto start = std::chrono::steady_clock::now();
  app.searchRecords(SearchKind::Album);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();

  door.line().port()->close();
  door.line().use(nullptr);
  ::shutdown(callerEnd.get(), SHUT_RDWR);
  reader.join();
  return {seconds, received.load()};
}

// Runs work in a process of its own, so that its memory and its peak are its own.
template <typename Work>
void inChild(Work work) {
  const pid_t child = fork();
  if (child == 0) {
    work();
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

void measure(const std::filesystem::path& folder, int records) {
  constexpr int rounds = 5;  // medians of this many, the file in the page cache
  const long before = residentKilobytes();
  std::vector<double> plain, search;
  long long callerBytes = 0;
  for (int round = 0; round < rounds; ++round) {
    plain.push_back(plainReadSeconds(folder));
    const SearchFigures figures = timeSearch(folder);
    search.push_back(figures.seconds);
    callerBytes = std::max(callerBytes, figures.callerBytes);
  }
  std::printf("%9d %14.4f %10.4f %7.2fx %11.1f %8ld %8ld\n", records, median(plain), median(search),
              median(search) / median(plain), static_cast<double>(callerBytes) / 1024, peakMemoryKilobytes(),
              peakMemoryKilobytes() - before);
}

}  // namespace
}  // namespace vinylorn

int main(int, char** argv) {
  using namespace vinylorn;
  // Randomised addresses move the peak by a hundred KB or more from one
  // process to the next: the sizes are measured in the same fixed layout.
  const int persona = personality(0xffffffff);
  if (persona != -1 && !(persona & ADDR_NO_RANDOMIZE) && personality(persona | ADDR_NO_RANDOMIZE) != -1)
    execv("/proc/self/exe", argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("%9s %14s %10s %8s %11s %8s %8s\n", "records", "plain read s", "search s", "ratio", "caller KB",
              "peak KB", "growth");
  for (int records : {10000, 100000}) {
    testing::TempDir folder;
    inChild([&] { generateMusicFile(folder.path(), records); });
    inChild([&] { measure(folder.path(), records); });
  }
  return 0;
}
