// The sysop's DELETE run: one record leaves music.dat on the local terminal,
// and the votes and comments of the records behind it move down with them.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/comments.h"
#include "app/ratings.h"
#include "core/cp437.h"
#include "core/failure.h"
#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/files.h"

namespace vinylorn {

namespace {

constexpr int deletionLocation = 200;

// Plain lines on the sysop's terminal, coloured and in UTF-8 when it is one;
// bare CP437 text without escapes when the output is a file or a pipe.
class LocalText {
 public:
  explicit LocalText(std::FILE* output) : output_(output), terminal_(isatty(fileno(output)) == 1) {}
  ~LocalText() {
    if (terminal_) write("\x1b[0m");
    std::fflush(output_);
  }
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;

  void clear() {
    if (terminal_) write("\x1b[0m\x1b[2J\x1b[H");
  }
  void print(std::string_view text, int colour) {
    if (terminal_) {
      static constexpr int ansiDigit[] = {0, 4, 2, 6, 1, 5, 3, 7};
      write("\x1b[0;" + std::string(colour > 7 ? "1;" : "") + "3" + std::to_string(ansiDigit[colour & 7]) + "m");
      // Line ends stay line ends; every other byte shows as its PC glyph.
      for (char c : text) write(c == '\n' ? std::string_view("\n") : cp437::glyphUtf8(static_cast<unsigned char>(c)));
    } else {
      write(text);
    }
    std::fflush(output_);
  }

 private:
  void write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), output_); }

  std::FILE* output_;
  bool terminal_;
};

// One line from the sysop, without its line end; empty at the end of input.
std::string readLine(std::FILE* input) {
  std::string line;
  for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input)) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Rewrites a record file, opened and locked by the caller, through a scratch
// file beside it: keep gets each record (numbered from 1) and gives the bytes to
// write or nullopt to drop it. The scratch file is made anew, flushed to disk
// and renamed over the file, so an interruption at any point leaves either
// the old or the new file whole. A partial record at the end stays.
void rewriteRecords(RecordFile& original, std::string_view scratchName, std::size_t recordSize,
                    const std::function<std::optional<std::string>(std::uint64_t, std::string)>& keep) {
  const std::filesystem::path& path = original.path();
  const std::filesystem::path scratch = path.parent_path() / scratchName;
  std::error_code ignored;
  std::filesystem::remove(scratch, ignored);
  {
    RecordFile copy(scratch, deletionLocation);
    const std::uint64_t length = original.length();
    const std::uint64_t count = length / recordSize;
    std::uint64_t written = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      if (auto kept = keep(i + 1, original.read(i * recordSize, recordSize))) {
        copy.write(written, *kept);
        written += kept->size();
      }
    }
    const std::string tail = original.read(count * recordSize, static_cast<std::size_t>(length - count * recordSize));
    if (!tail.empty()) copy.write(written, tail);
    copy.sync();
  }
  if (::rename(scratch.c_str(), path.c_str()) < 0) throwFileFailure(errno, deletionLocation, "rename", scratch.string());
  syncFolder(path.parent_path());
}

// Votes and comments name their record by number: those of record k go, and
// those of every record behind it follow it down one number.
void renumberAfterDeletion(const std::filesystem::path& path, std::string_view scratchName, std::size_t recordSize,
                           std::size_t numberOffset, std::int32_t k) {
  if (!std::filesystem::exists(path)) return;
  RecordFile file(path, deletionLocation);
  FileLock held = file.lock();
  rewriteRecords(file, scratchName, recordSize,
                 [&](std::uint64_t, std::string bytes) -> std::optional<std::string> {
                   const double number = le::getDouble(bytes, numberOffset);
                   if (number == k) return std::nullopt;
                   if (number > k) le::putDouble(bytes, numberOffset, number - 1);
                   return bytes;
                 });
}

int runDeletion(const std::filesystem::path& folder, std::FILE* input, LocalText& out) {
  out.clear();
  const std::int32_t n = MusicFile(folder).recordCount();
  out.print("There are Currently " + numberText(n) + " Music Records.\n\n\n", 15);
  out.print("Enter Record Number to Delete [Enter  Q  to Abort and Quit]: ", 13);
  const std::string reply = readLine(input);
  if (upperCase(reply) == "Q") return 0;

  // 32 bits, as in the viewer: every record of a large database can be deleted.
  const std::int32_t k = roundHalfEvenChecked32(readNumber(reply)).value_or(0);
  if (k < 1 || k > n) {
    out.print("No Such Record!.\n", 13);
    return 0;
  }
  const std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : folder;
  // music.dat stays locked until the votes and comments are renumbered too,
  // so no node adds one under the new numbers before they are moved.
  RecordFile musicFile(base / music::fileName, deletionLocation);
  FileLock held = musicFile.lock();
  rewriteRecords(musicFile, "music.$$$", music::recordSize,
                 [k](std::uint64_t i, std::string bytes) -> std::optional<std::string> {
                   if (i == static_cast<std::uint64_t>(k)) return std::nullopt;
                   return bytes;
                 });
  renumberAfterDeletion(base / rating::fileName, "rating.$$$", rating::recordSize, rating::musicRecordNumberOffset, k);
  renumberAfterDeletion(base / comments::fileName, "comments.$$$", comments::recordSize,
                        comments::musicRecordNumberOffset, k);
  out.print("\n", 15);
  out.print(numberText(k) + " Has Been Deleted.\n", 12);
  return 0;
}

}  // namespace

int deleteRecordMode(const std::filesystem::path& dataFolder, std::FILE* input, std::FILE* output) {
  LocalText out(output);
  try {
    return runDeletion(dataFolder, input, out);
  } catch (const Failure& failure) {
    out.print("\n", 7);
    std::fprintf(stderr, "vinylorn: %s (%s)\n", std::string(failureName(failure.code)).c_str(),
                 failure.detail.c_str());
    return 1;
  }
}

}  // namespace vinylorn
