/*
 * Adjusts the record numbers in rating.dat and comments.dat after music record k is gone. Both
 * public functions call renumber, which differs for them only in file name, record size and the
 * offset of the number. It copies the file entry by entry into a Replacement while holding the
 * lock, which lasts until the function returns and so covers the commit.
 */
#include "dbtool/renumbering.h"

#include "app/comments.h"
#include "app/ratings.h"
#include "core/little_endian.h"
#include "dbtool/data_files.h"
#include "dbtool/locked_files.h"

namespace vinylorn::dbtool {
namespace {

Renumbered renumber(const std::filesystem::path& path, std::size_t recordSize, std::size_t numberOffset,
                    std::int64_t k) {
  Renumbered counts;
  std::optional<LockedFile> held = lockExisting(path);
  if (!held) return counts;
  const RecordFile& file = held->file;
  const std::uint64_t length = file.length();
  Replacement replacement(path);
  for (std::uint64_t offset = 0; offset < length; offset += recordSize) {
    std::string bytes = file.read(offset, recordSize);
    // A shorter last piece has no complete entry to decode, so it is appended as it is.
    if (bytes.size() == recordSize) {
      const std::optional<std::int64_t> number = storedRecordNumber(le::getDouble(bytes, numberOffset));
      // With k = 5, an entry for 5 is left out, one for 6 is rewritten to 5 and one for 4 is
      // copied unchanged.
      if (number && *number == k) {
        ++counts.removed;
        continue;
      }
      if (number && *number > k) {
        le::putDouble(bytes, numberOffset, static_cast<double>(*number - 1));
        ++counts.moved;
      }
    }
    replacement.append(bytes);
  }
  // Without a change the new copy is not put in place of the file.
  if (counts.removed > 0 || counts.moved > 0) replacement.commit();
  return counts;
}

}  // namespace

Renumbered renumberVotes(const std::filesystem::path& folder, std::int64_t k) {
  return renumber(folder / rating::fileName, rating::recordSize, rating::musicRecordNumberOffset, k);
}

Renumbered renumberComments(const std::filesystem::path& folder, std::int64_t k) {
  return renumber(folder / comments::fileName, comments::recordSize, comments::musicRecordNumberOffset, k);
}

}  // namespace vinylorn::dbtool
