/*
 * Rewrites record files when a music record leaves, so that votes and comments keep naming the
 * right one. A single copying loop, rewrittenCopy, does the work for each file; a keeper function
 * decides per record whether it is kept, changed or dropped, and a null result means there is
 * nothing to rename. renumberVotes and renumberComments lock, copy and commit one entry file,
 * while deleteRecord locks all three files, prepares the copies first and only then hands them to
 * commitTogether.
 */
#include "records/renumbering.h"

#include <cmath>
#include <vector>

#include "core/little_endian.h"
#include "records/comments.h"
#include "records/data_locks.h"
#include "records/ratings.h"

namespace vinylorn {
namespace {

constexpr int renumberingLocation = 200;

// What renumbering needs to know of a file: its record size and where the music record number sits
// in a record. Votes and comments differ in nothing else here, so one routine handles both.
struct EntryFile {
  DataFile file;
  std::size_t recordSize;
  std::size_t numberOffset;
};
constexpr EntryFile voteEntries{DataFile::Ratings, rating::recordSize, rating::musicRecordNumberOffset};
constexpr EntryFile commentEntries{DataFile::Comments, comments::recordSize, comments::musicRecordNumberOffset};

// The entries renumbered for record k leaving, counted in counts.
std::unique_ptr<Replacement> renumberedCopy(const RecordFile& file, const EntryFile& entries, std::int64_t k,
                                            int location, Renumbered& counts) {
  return rewrittenCopy(
      file, entries.recordSize, location, [&](std::uint64_t, std::string bytes) -> std::optional<std::string> {
        // A value that is no usable record number gives nullopt and fails both tests, so its entry
        // is copied byte for byte. With k = 5, an entry for 5 is dropped, one for 6 becomes 5 and
        // one for 4 stays.
        const std::optional<std::int64_t> number = storedRecordNumber(le::getDouble(bytes, entries.numberOffset));
        if (number && *number == k) {
          ++counts.removed;
          return std::nullopt;
        }
        if (number && *number > k) {
          le::putDouble(bytes, entries.numberOffset, static_cast<double>(*number - 1));
          ++counts.moved;
        }
        return bytes;
      });
}

Renumbered renumber(const std::filesystem::path& folder, const EntryFile& entries, std::int64_t k) {
  LockedData data(folder, {{entries.file, IfMissing::Skip}}, renumberingLocation);
  Renumbered counts;
  const RecordFile* file = data.file(entries.file);
  if (!file) return counts;
  // Without a copy, no entry named record k or a later one, and the file is left alone. Otherwise
  // the committed file goes to data still locked, in place of the one it replaced.
  if (std::unique_ptr<Replacement> copy = renumberedCopy(*file, entries, k, renumberingLocation, counts))
    data.replaced(entries.file, copy->commit());
  return counts;
}

}  // namespace

// k is captured by value because the returned function outlives this call.
RecordKeeper allBut(std::uint64_t k) {
  return [k](std::uint64_t i, std::string bytes) -> std::optional<std::string> {
    if (i == k) return std::nullopt;
    return bytes;
  };
}

std::unique_ptr<Replacement> rewrittenCopy(const RecordFile& original, std::size_t recordSize, int location,
                                           const RecordKeeper& keep) {
  auto copy = std::make_unique<Replacement>(original.path(), location);
  bool changed = false;
  const std::uint64_t length = original.length();
  const std::uint64_t count = length / recordSize;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::string bytes = original.read(i * recordSize, recordSize);
    // Keepers number records from 1 while the loop counts from 0. The keeper gets its own copy of
    // the bytes, so the original is still here to compare with.
    const std::optional<std::string> kept = keep(i + 1, bytes);
    // An empty optional never equals a string, so a dropped record counts as a change just as an
    // edited one does.
    changed = changed || kept != bytes;
    if (kept) copy->append(*kept);
  }
  if (!changed) return nullptr;
  // Bytes after the last whole record are carried over: with 38-byte records and a length of 80,
  // the final 4 are read from offset 76.
  copy->append(original.read(count * recordSize, static_cast<std::size_t>(length - count * recordSize)));
  copy->flush();
  return copy;
}

std::optional<LockedFile> rewriteRecords(const RecordFile& original, std::size_t recordSize, int location,
                                         const RecordKeeper& keep) {
  std::unique_ptr<Replacement> copy = rewrittenCopy(original, recordSize, location, keep);
  if (!copy) return std::nullopt;
  return copy->commit();
}

std::optional<std::int64_t> storedRecordNumber(double number) {
  // The range is tested before the cast, since converting a double that does not fit the integer
  // type is undefined. 3.0 gives 3, while 0, 2.5 and NaN give nullopt.
  if (!std::isfinite(number) || number < 1 || number > 2147483647.0 || number != std::floor(number))
    return std::nullopt;
  return static_cast<std::int64_t>(number);
}

Renumbered renumberVotes(const std::filesystem::path& folder, std::int64_t k) {
  return renumber(folder, voteEntries, k);
}

Renumbered renumberComments(const std::filesystem::path& folder, std::int64_t k) {
  return renumber(folder, commentEntries, k);
}

std::optional<Deletion> deleteRecord(const std::filesystem::path& folder, std::int32_t k, int location,
                                     const DeletionCheck& goAhead, const std::vector<FileWrite>& alsoWrite) {
  LockedData data(
      folder,
      {{DataFile::Music, IfMissing::Skip}, {DataFile::Ratings, IfMissing::Skip}, {DataFile::Comments, IfMissing::Skip}},
      location);
  const RecordFile* music = data.file(DataFile::Music);
  // A missing music.dat counts as 0 records, so the range test below rejects every k before the
  // null pointer could be used.
  const std::int64_t count = music ? musicRecordCount(*music) : 0;
  if (k < 1 || k > count) return std::nullopt;
  Deletion deletion{readMusicRecord(*music, k), count - 1, {}, {}};
  if (goAhead && !goAhead(deletion.record)) return std::nullopt;

  // copies owns the new files and renames points at them. Moving a unique_ptr into the vector does
  // not move the object it owns, so the plain pointers stay valid when the vector grows.
  std::vector<std::unique_ptr<Replacement>> copies;
  std::vector<std::pair<DataFile, Replacement*>> renames;
  const auto add = [&](DataFile file, std::unique_ptr<Replacement> copy) {
    // A null copy means this file needs no change, so it takes no part in the renames.
    if (!copy) return;
    renames.emplace_back(file, copy.get());
    copies.push_back(std::move(copy));
  };
  add(DataFile::Music, rewrittenCopy(*music, music::recordSize, location, allBut(static_cast<std::uint64_t>(k))));
  if (const RecordFile* votes = data.file(DataFile::Ratings))
    add(DataFile::Ratings, renumberedCopy(*votes, voteEntries, k, location, deletion.votes));
  if (const RecordFile* entries = data.file(DataFile::Comments))
    add(DataFile::Comments, renumberedCopy(*entries, commentEntries, k, location, deletion.comments));
  // Reached only once every copy is written and flushed, so a failure while copying comes before
  // any rename.
  commitTogether(folder, data, renames, location, alsoWrite);
  return deletion;
}

}  // namespace vinylorn
