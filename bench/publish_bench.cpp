// Publishing a large database as a web site, beside the plain operation of
// writing the same number of bytes to the same number of files in the same
// run; then an incremental run after one new vote, with the pages it wrote.
// Each size runs in a child process of its own, so its peak memory is its
// own: the figure stays flat as the database grows.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/support/generated_album.h"
#include "platform/file_descriptor.h"
#include "publish/publisher.h"
#include "records/comments.h"
#include "records/music_record.h"
#include "records/ratings.h"
#include "testkit/temp_dir.h"

namespace vinylorn {
namespace {

namespace fs = std::filesystem;
using Seconds = std::chrono::duration<double>;

long peakMemoryKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void writeAll(const fs::path& path, const std::string& bytes, int flags = O_TRUNC) {
  const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | flags | O_CLOEXEC, 0644));
  if (!file || ::write(file.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::perror("write");
}

// Albums by 5,000 artists over 70 years, a comment on every tenth, votes on
// every third; written a thousand at a time, so the generator stays small.
void generateDatabase(const fs::path& folder, int albums) {
  writeAll(folder / music::fileName, "");
  writeAll(folder / comments::fileName, "");
  std::string music, comments;
  for (int k = 1; k <= albums; ++k) {
    MusicRecord record = bench::generatedAlbum(k, 5000, 12);
    if (k % 3 == 0) {
      record.ratingCount = 2;
      record.ratingTotal = 3 + k % 8;
    }
    music += encodeMusicRecord(record);
    if (k % 10 == 0) {
      CommentRecord comment;
      comment.authorName = "CALLER " + std::to_string(k % 300);
      comment.musicRecordNumber = k;
      comment.lines[0] = "A ~fine~ record, number " + std::to_string(k) + ".";
      comments += encodeCommentRecord(comment);
    }
    if (k % 1000 == 0 || k == albums) {
      writeAll(folder / music::fileName, music, O_APPEND);
      writeAll(folder / comments::fileName, comments, O_APPEND);
      music.clear();
      comments.clear();
    }
  }
}

// The site's files, each rewritten with as many bytes to a file of its own.
struct SiteSize {
  std::uintmax_t files = 0;
  std::uintmax_t bytes = 0;
};

SiteSize sizeOf(const fs::path& site) {
  SiteSize size;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(site))
    if (entry.is_regular_file()) {
      ++size.files;
      size.bytes += entry.file_size();
    }
  return size;
}

double writePlainFiles(const fs::path& folder, const SiteSize& size) {
  fs::create_directory(folder);
  const std::string page(static_cast<std::size_t>(size.bytes / size.files), 'x');
  const auto start = std::chrono::steady_clock::now();
  for (std::uintmax_t i = 0; i < size.files; ++i) {
    const fs::path sub = folder / std::to_string(i % 64);
    if (i < 64) fs::create_directory(sub);
    writeAll(sub / (std::to_string(i) + ".html"), page);
  }
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

void measure(int albums) {
  testing::TempDir temp;
  const fs::path door = temp.path() / "door";
  fs::create_directory(door);
  generateDatabase(door, albums);

  auto start = std::chrono::steady_clock::now();
  const publish::SiteResult first = publish::publishSite(door, temp.path() / "site", {});
  const double published = Seconds(std::chrono::steady_clock::now() - start).count();
  const SiteSize size = sizeOf(temp.path() / "site");
  const double plain = writePlainFiles(temp.path() / "plain", size);

  const MusicFile music(door);
  storeVote(door, {music.identity(), albums / 2, music.readRecord(albums / 2)}, "NEW VOTER", 5);
  start = std::chrono::steady_clock::now();
  const publish::SiteResult again = publish::publishSite(door, temp.path() / "site", {.incremental = true});
  const double incremental = Seconds(std::chrono::steady_clock::now() - start).count();

  std::printf(
      "%7d albums: %ju files, %.1f MB in %.2f s = %.2fx writing them plainly (%.2f s); "
      "peak memory %ld KB\n",
      albums, size.files, static_cast<double>(size.bytes) / 1e6, published, published / plain, plain,
      peakMemoryKilobytes());
  std::printf("%7s         --incremental after one vote: %jd pages written, %jd kept, %.2f s = %.2fx the full run\n",
              "", static_cast<std::intmax_t>(again.written), static_cast<std::intmax_t>(again.kept), incremental,
              incremental / published);
  (void)first;
}

}  // namespace
}  // namespace vinylorn

int main() {
  for (const int albums : {10'000, 100'000}) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
      vinylorn::measure(albums);
      std::fflush(stdout);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
  }
  return 0;
}
