/*
 * Drops the votes or comments that name music record k and lowers each higher record number by
 * one. renumber takes the file's lock and decides about one record at a time, while rewriteRecords
 * puts the survivors into a scratch copy and renames it over the original only if something
 * changed. Call it once for a given k: a second run would drop the records that used to name k +
 * 1.
 */
#include "app/renumbering.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "app/comments.h"
#include "app/ratings.h"
#include "core/failure.h"
#include "core/little_endian.h"

namespace vinylorn {
namespace {

constexpr int renumberingLocation = 200;

// A rename can be lost in a crash until its folder is synced as well. The new file is already in
// place by then, so a folder that cannot be opened is passed over.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

Renumbered renumber(const std::filesystem::path& path, std::string_view scratchName, std::size_t recordSize,
                    std::size_t numberOffset, std::int64_t k) {
  Renumbered counts;
  if (!std::filesystem::exists(path)) return counts;
  RecordFile file(path, renumberingLocation);
  FileLock held = file.lock();
  rewriteRecords(file, scratchName, recordSize, renumberingLocation,
                 [&](std::uint64_t, std::string bytes) -> std::optional<std::string> {
                   // With k = 5, records numbered 3, 5 and 8 end as 3, dropped and 7. A field
                   // without a valid number keeps its record byte for byte.
                   const std::optional<std::int64_t> number = storedRecordNumber(le::getDouble(bytes, numberOffset));
                   if (number && *number == k) {
                     ++counts.removed;
                     return std::nullopt;
                   }
                   if (number && *number > k) {
                     le::putDouble(bytes, numberOffset, static_cast<double>(*number - 1));
                     ++counts.moved;
                   }
                   return bytes;
                 });
  return counts;
}

}  // namespace

bool rewriteRecords(RecordFile& original, std::string_view scratchName, std::size_t recordSize, int location,
                    const std::function<std::optional<std::string>(std::uint64_t, std::string)>& keep) {
  const std::filesystem::path& path = original.path();
  const std::filesystem::path scratch = path.parent_path() / scratchName;
  std::error_code ignored;
  std::filesystem::remove(scratch, ignored);
  bool changed = false;
  {
    RecordFile copy(scratch, location);
    // Keep the old file's permission bits: the board may rely on them.
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0) ::fchmod(copy.descriptor(), old.st_mode & 07777);
    const std::uint64_t length = original.length();
    const std::uint64_t count = length / recordSize;
    std::uint64_t written = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
      std::string bytes = original.read(i * recordSize, recordSize);
      const std::optional<std::string> kept = keep(i + 1, bytes);
      // A dropped record (nullopt) also compares unequal to its bytes, so it counts as a change.
      changed = changed || kept != bytes;
      if (kept) {
        copy.write(written, *kept);
        written += kept->size();
      }
    }
    // Bytes past the last whole record are carried over: 1000 bytes in records of 300 give 3
    // records and a tail of 100.
    const std::string tail = original.read(count * recordSize, static_cast<std::size_t>(length - count * recordSize));
    if (!tail.empty()) copy.write(written, tail);
    // Must come before the rename, or a crash could leave the real name on a half-written file.
    if (changed) copy.sync();
  }
  if (!changed) {
    std::filesystem::remove(scratch, ignored);
    return false;
  }
  if (::rename(scratch.c_str(), path.c_str()) < 0) throwFileFailure(errno, location, "rename", scratch.string());
  syncFolder(path.parent_path());
  return true;
}

// The range is tested before the cast, which is undefined for a double the integer type cannot
// hold. 12.0 gives 12; 12.5, 0 and NaN give nullopt.
std::optional<std::int64_t> storedRecordNumber(double number) {
  if (!std::isfinite(number) || number < 1 || number > 2147483647.0 || number != std::floor(number)) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

Renumbered renumberVotes(const std::filesystem::path& folder, std::int64_t k) {
  return renumber(folder / rating::fileName, "rating.$$$", rating::recordSize, rating::musicRecordNumberOffset, k);
}

Renumbered renumberComments(const std::filesystem::path& folder, std::int64_t k) {
  return renumber(folder / comments::fileName, "comments.$$$", comments::recordSize,
                  comments::musicRecordNumberOffset, k);
}

}  // namespace vinylorn
