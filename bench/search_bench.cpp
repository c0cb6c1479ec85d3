// A search over a large music.dat with the caller on a real socket, beside a
// plain read loop over the same file; peak memory after each size shows that
// a search reads the file a record at a time.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "app/app.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/sysop_console.h"
#include "tests/support/temp_dir.h"

namespace vinylorn {
namespace {

using Seconds = std::chrono::duration<double>;

long peakMemoryKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Written a thousand records at a time, so the generator itself stays small.
void generateMusicFile(const std::filesystem::path& folder, int records) {
  const int fd = ::open((folder / music::fileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::string batch;
  for (int k = 1; k <= records; ++k) {
    MusicRecord record;
    record.title = "Generated Album " + std::to_string(k);
    record.artist = "Artist " + std::to_string(k % 977);
    record.releaseYear = static_cast<std::int16_t>(1950 + k % 70);
    record.genre = k % 2 ? "Rock" : "Jazz";
    record.runningTime = "42:00";
    for (int i = 0; i < 20; ++i) record.songs[static_cast<std::size_t>(i)] = "SONG " + std::to_string(i + 1);
    batch += encodeMusicRecord(record);
    if (k % 1000 == 0 || k == records) {
      if (::write(fd, batch.data(), batch.size()) != static_cast<ssize_t>(batch.size())) std::perror("write");
      batch.clear();
    }
  }
  ::close(fd);
}

double plainReadSeconds(const std::filesystem::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open((folder / music::fileName).c_str(), O_RDONLY | O_CLOEXEC);
  char record[music::recordSize];
  long long records = 0;
  while (::read(fd, record, sizeof record) == static_cast<ssize_t>(sizeof record)) ++records;
  ::close(fd);
  return Seconds(std::chrono::steady_clock::now() - start).count();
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
  const std::string keys = "NO SUCH TITLE\r\r";
  if (::write(pair[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) std::perror("write");

  std::atomic<long long> received{0};
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(pair[1], buffer, sizeof buffer);
      if (n <= 0) break;
      received += n;
    }
  });

  SystemClock clock;
  auto console = makeHeadlessConsole();
  SpawnProcessRunner processes;
  MapEnvironment environment;
  Door door(DoorPlatform{clock, *console, processes, environment,
                         [](const CallerRecord&) { return std::unique_ptr<Port>(); }, folder});
  door.usePort(makeSocketPort(pair[0], false, 60, clock));
  door.port()->open();
  CallerRecord& caller = door.caller;
  caller.callerName = "BENCH CALLER";
  caller.connectSpeed = "38400";
  caller.ansiMode = caller.colourMode = caller.localDisplay = true;
  caller.minutesLeftOnEntry = caller.minutesLeft = 600;
  caller.logonMinute = caller.doorStartMinute = door.MinuteOfDay();
  door.placeCursor(1, 1);
  App app(door, folder, clock);

  const auto start = std::chrono::steady_clock::now();
  app.searchRecords(SearchKind::Album);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();

  door.port()->close();
  door.usePort(nullptr);
  ::shutdown(pair[1], SHUT_RDWR);
  reader.join();
  ::close(pair[1]);
  return {seconds, received.load()};
}

}  // namespace
}  // namespace vinylorn

int main() {
  using namespace vinylorn;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("%9s %14s %14s %11s %22s\n", "records", "plain read s", "search s", "caller MB",
              "peak KB before/after");
  // Each size in a process of its own, so that its peak is its own.
  for (int records : {10000, 100000}) {
    const pid_t child = fork();
    if (child == 0) {
      {
        testing::TempDir folder;
        generateMusicFile(folder.path(), records);
        const double plain = plainReadSeconds(folder.path());
        const long before = peakMemoryKilobytes();
        const SearchFigures search = timeSearch(folder.path());
        std::printf("%9d %14.3f %14.3f %11.1f %11ld / %8ld\n", records, plain, search.seconds,
                    static_cast<double>(search.callerBytes) / 1e6, before, peakMemoryKilobytes());
      }
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
  }
  return 0;
}
