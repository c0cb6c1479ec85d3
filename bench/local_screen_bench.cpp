// Prints what the sysop's mirror costs: LocalScreen::write of a 1 MB screen
// file in 64 KB and 16 KB blocks (as the door hands them over) and in
// 256-byte pieces, and of a 4 KB screen drawn 256 times on a cleared
// screen, as a menu is after each key, each as a ratio to a plain memcpy of
// the same bytes and to writing them straight to a socket, measured in the
// same run; the byte-by-byte reading for comparison.
//
//   local_screen_bench
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/screen_file.h"
#include "platform/file_descriptor.h"
#include "platform/local_screen.h"

namespace vinylorn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 15;

// Milliseconds of one run of `work`, the median of several.
double medianMilliseconds(const std::function<void()>& work) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void inPieces(const std::string& content, std::size_t piece, const std::function<void(std::string_view)>& take) {
  for (std::size_t at = 0; at < content.size(); at += piece) take(std::string_view(content).substr(at, piece));
}

double mirrorMilliseconds(const std::string& content, std::size_t piece, int windowBottom, bool eachByte) {
  return medianMilliseconds([&] {
    LocalScreen screen;
    screen.setWindow(1, windowBottom);
    inPieces(content, piece, [&](std::string_view bytes) {
      if (eachByte) {
        screen.writeEachByte(bytes);
      } else {
        screen.write(bytes);
      }
    });
    if (screen.cells()[0] == 0) std::puts("");
  });
}

// A screen that scrolls less than a screenful, so that all of it is drawn.
double redrawsMilliseconds(const std::string& screen, int count, bool eachByte) {
  return medianMilliseconds([&] {
    LocalScreen screenOfNode;
    screenOfNode.setWindow(1, 25);
    for (int i = 0; i < count; ++i) {
      screenOfNode.clearWindow();
      if (eachByte) {
        screenOfNode.writeEachByte(screen);
      } else {
        screenOfNode.write(screen);
      }
    }
    if (screenOfNode.cells()[0] == 0) std::puts("");
  });
}

double memcpyMilliseconds(const std::string& content, std::size_t piece) {
  std::vector<char> target(piece);
  return medianMilliseconds([&] {
    inPieces(content, piece, [&](std::string_view bytes) {
      std::memcpy(target.data(), bytes.data(), bytes.size());
      asm volatile("" : : "r"(target.data()) : "memory");
    });
  });
}

// The bytes written to one end of a socket pair until the other end, read
// by a thread, has them all.
double socketMilliseconds(const std::string& content) {
  return medianMilliseconds([&] {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
    const FileDescriptor writing(pair[0]);
    const FileDescriptor reading(pair[1]);
    std::thread drain([&] {
      std::vector<char> buffer(65536);
      std::size_t received = 0;
      while (received < content.size()) {
        const ssize_t got = read(reading.get(), buffer.data(), buffer.size());
        if (got <= 0) break;
        received += static_cast<std::size_t>(got);
      }
    });
    std::size_t written = 0;
    while (written < content.size()) {
      const ssize_t put = ::write(writing.get(), content.data() + written, content.size() - written);
      if (put <= 0) throw std::runtime_error("write");
      written += static_cast<std::size_t>(put);
    }
    drain.join();
  });
}

void report(const char* what, double milliseconds, double copy, double socket) {
  std::printf("%-58s %8.3f ms  %6.2fx memcpy  %6.3fx socket write\n", what, milliseconds, milliseconds / copy,
              milliseconds / socket);
}

}  // namespace
}  // namespace vinylorn

int main() {
  using namespace vinylorn;
  signal(SIGPIPE, SIG_IGN);
  try {
    const std::string content = bench::screenFile();
    const double copy = memcpyMilliseconds(content, 65536);
    const double socket = socketMilliseconds(content);
    std::printf("1 MB screen file, median of %d runs\n", rounds);
    report("memcpy in 64 KB blocks", copy, copy, socket);
    report("written straight to a socket", socket, copy, socket);
    report("LocalScreen::write, 64 KB blocks, rows 1-25", mirrorMilliseconds(content, 65536, 25, false), copy, socket);
    report("LocalScreen::write, 64 KB blocks, rows 1-23", mirrorMilliseconds(content, 65536, 23, false), copy, socket);
    report("LocalScreen::write, 16 KB blocks, rows 1-25", mirrorMilliseconds(content, 16384, 25, false), copy, socket);
    report("LocalScreen::write, 256-byte pieces, rows 1-25", mirrorMilliseconds(content, 256, 25, false), copy, socket);
    report("LocalScreen::writeEachByte, 64 KB blocks, rows 1-25", mirrorMilliseconds(content, 65536, 25, true), copy,
           socket);
    const std::string menu = content.substr(0, 4096);
    constexpr int redraws = 256;
    report("LocalScreen::write, 4 KB on a cleared screen, 256 times", redrawsMilliseconds(menu, redraws, false), copy,
           socket);
    report("LocalScreen::writeEachByte, the same", redrawsMilliseconds(menu, redraws, true), copy, socket);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "local_screen_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
