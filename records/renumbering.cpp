#include "records/renumbering.h"

#include <cmath>

#include "core/failure.h"
#include "core/little_endian.h"
#include "records/comments.h"
#include "records/ratings.h"

namespace vinylorn {
namespace {

constexpr int renumberingLocation = 200;

Renumbered renumber(const std::filesystem::path& path, std::size_t recordSize,
                    std::size_t numberOffset, std::int64_t k) {
  Renumbered counts;
  if (!std::filesystem::exists(path)) return counts;
  RecordFile file(path, renumberingLocation);
  FileLock held = file.lock();
  const std::optional<LockedFile> replaced = rewriteRecords(file, recordSize, renumberingLocation,
                 [&](std::uint64_t, std::string bytes) -> std::optional<std::string> {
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

std::optional<LockedFile> rewriteRecords(
    RecordFile& original, std::size_t recordSize, int location,
    const std::function<std::optional<std::string>(std::uint64_t, std::string)>& keep) {
  Replacement copy(original.path(), location);
  bool changed = false;
  const std::uint64_t length = original.length();
  const std::uint64_t count = length / recordSize;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string bytes = original.read(i * recordSize, recordSize);
    const std::optional<std::string> kept = keep(i + 1, bytes);
    changed = changed || kept != bytes;
    if (kept) copy.append(*kept);
  }
  if (!changed) return std::nullopt;
  copy.append(original.read(count * recordSize, static_cast<std::size_t>(length - count * recordSize)));
  return copy.commit();
}

std::optional<std::int64_t> storedRecordNumber(double number) {
  if (!std::isfinite(number) || number < 1 || number > 2147483647.0 || number != std::floor(number)) return std::nullopt;
  return static_cast<std::int64_t>(number);
}

Renumbered renumberVotes(const std::filesystem::path& folder, std::int64_t k) {
  return renumber(folder / rating::fileName, rating::recordSize, rating::musicRecordNumberOffset, k);
}

Renumbered renumberComments(const std::filesystem::path& folder, std::int64_t k) {
  return renumber(folder / comments::fileName, comments::recordSize, comments::musicRecordNumberOffset, k);
}

}  // namespace vinylorn
