/*
 * Converts albums to and from their fixed records in music.dat and reads, writes and finds them by
 * number. Record numbers start at 1 and offsetOf turns them into byte positions. MusicFile reads
 * through a descriptor it keeps open, but each change opens and locks the file anew through
 * LockedData. MusicScan reads ahead in blocks on top of MusicFile, and currentNumberOf finds a
 * shown album again after music.dat was replaced.
 */
#include "records/music_record.h"

#include <algorithm>

#include "core/failure.h"
#include "core/little_endian.h"
#include "records/data_locks.h"

namespace vinylorn {

namespace {

using namespace music;

// The layout is fixed by the files already out there: each field ends where the next begins.
static_assert(titleOffset + titleWidth == artistOffset);
static_assert(artistOffset + artistWidth == releaseYearOffset);
static_assert(releaseYearOffset + 2 == genreOffset);
static_assert(genreOffset + genreWidth == runningTimeOffset);
static_assert(runningTimeOffset + runningTimeWidth == performersOffset);
static_assert(performersOffset + 10 * entryWidth == songsOffset);
// For example, 402 + 20 * 30 = 1002, where the rating count begins.
static_assert(songsOffset + 20 * entryWidth == ratingCountOffset);
static_assert(ratingCountOffset + 8 == ratingTotalOffset);
static_assert(ratingTotalOffset + 8 == recordSize);

constexpr int musicFileLocation = 120;

// Record 1 lies at 0 and record 3 at 2036. The cast comes before the product, which would
// otherwise pass the 32-bit range in a large file. k must be at least 1.
std::uint64_t offsetOf(std::int32_t k) { return static_cast<std::uint64_t>(k - 1) * recordSize; }

}  // namespace

std::string encodeMusicRecord(const MusicRecord& record) {
  std::string bytes(recordSize, ' ');
  le::putText(bytes, titleOffset, titleWidth, record.title);
  le::putText(bytes, artistOffset, artistWidth, record.artist);
  le::putInt16(bytes, releaseYearOffset, record.releaseYear);
  le::putText(bytes, genreOffset, genreWidth, record.genre);
  le::putText(bytes, runningTimeOffset, runningTimeWidth, record.runningTime);
  for (std::size_t i = 0; i < record.performers.size(); ++i)
    le::putText(bytes, performersOffset + i * entryWidth, entryWidth, record.performers[i]);
  for (std::size_t i = 0; i < record.songs.size(); ++i)
    le::putText(bytes, songsOffset + i * entryWidth, entryWidth, record.songs[i]);
  le::putDouble(bytes, ratingCountOffset, record.ratingCount);
  le::putDouble(bytes, ratingTotalOffset, record.ratingTotal);
  return bytes;
}

MusicRecord decodeMusicRecord(std::string_view bytes) {
  MusicRecord record;
  record.title = le::getText(bytes, titleOffset, titleWidth);
  record.artist = le::getText(bytes, artistOffset, artistWidth);
  record.releaseYear = le::getInt16(bytes, releaseYearOffset);
  record.genre = le::getText(bytes, genreOffset, genreWidth);
  record.runningTime = le::getText(bytes, runningTimeOffset, runningTimeWidth);
  for (std::size_t i = 0; i < record.performers.size(); ++i)
    record.performers[i] = le::getText(bytes, performersOffset + i * entryWidth, entryWidth);
  for (std::size_t i = 0; i < record.songs.size(); ++i)
    record.songs[i] = le::getText(bytes, songsOffset + i * entryWidth, entryWidth);
  record.ratingCount = le::getDouble(bytes, ratingCountOffset);
  record.ratingTotal = le::getDouble(bytes, ratingTotalOffset);
  return record;
}

// The division leaves out a partial record at the end, so the number after this count is where an
// append goes, over that tail.
std::int32_t musicRecordCount(const RecordFile& file) { return static_cast<std::int32_t>(file.length() / recordSize); }

MusicRecord readMusicRecord(const RecordFile& file, std::int32_t k) {
  std::string bytes;
  // Goes through the block read with a count of one, so the same checks on number and length
  // apply.
  readMusicRecords(file, k, 1, bytes);
  return decodeMusicRecord(bytes);
}

void readMusicRecords(const RecordFile& file, std::int32_t first, std::int32_t count, std::string& bytes) {
  // Number 0 would make offsetOf wrap round to a huge offset, so it is refused before any read.
  if (first < 1 || count < 1) throw Failure(code::badRecordNumber, musicFileLocation, file.path().string());
  file.readInto(offsetOf(first), static_cast<std::size_t>(count) * recordSize, bytes);
  // Another node may have shortened the file since it was counted.
  if (bytes.size() < recordSize) throw Failure(code::inputPastEnd, musicFileLocation, file.path().string());
  // Fewer bytes than asked for are accepted and cut to whole records: 2500 bytes become 2036, two
  // records. Callers must take the number of records from the size of bytes.
  bytes.resize(bytes.size() - bytes.size() % recordSize);
}

void writeMusicRecord(RecordFile& file, std::int32_t k, const MusicRecord& record) {
  if (k < 1) throw Failure(code::badRecordNumber, musicFileLocation, file.path().string());
  file.write(offsetOf(k), encodeMusicRecord(record));
}

namespace {

// The reader's music.dat once a renumbering under way has ended, opened
// only for reading, so a data folder on a read-only mount can be browsed;
// a missing one is created empty as the first listing would.
RecordFile settledMusicFile(const std::filesystem::path& folder) {
  // Settling comes before the open, so that the descriptor is not taken on a file about to be
  // renamed over.
  settleRenumbering(folder, musicFileLocation);
  std::error_code error;
  const std::filesystem::path path = folder / fileName;
  if (!std::filesystem::exists(path, error)) return RecordFile(path, musicFileLocation);
  return RecordFile(path, musicFileLocation, RecordFile::Mode::ReadOnly);
}

}  // namespace

MusicFile::MusicFile(const std::filesystem::path& folder) : folder_(folder), file_(settledMusicFile(folder)) {}

void MusicFile::writeRecord(std::int32_t k, const MusicRecord& record) {
  // Opened by name under the lock, so the write reaches the present music.dat even if file_ still
  // reads one that was since replaced.
  LockedData data(folder_, {{DataFile::Music, IfMissing::Create}}, musicFileLocation);
  writeMusicRecord(*data.file(DataFile::Music), k, record);
}

std::int32_t MusicFile::appendRecord(const MusicRecord& record) {
  LockedData data(folder_, {{DataFile::Music, IfMissing::Create}}, musicFileLocation);
  RecordFile& music = *data.file(DataFile::Music);
  // Counted under the lock that covers the write, so two nodes cannot be given the same new
  // number.
  const std::int32_t k = musicRecordCount(music) + 1;
  writeMusicRecord(music, k, record);
  return k;
}

std::string_view MusicScan::record(std::int32_t k) {
  // Taken from the block's real size, as a read may bring fewer records than asked for. After
  // readAfresh it is 0, so the test below fails for no k and the block is read again.
  const auto held = static_cast<std::int32_t>(block_.size() / recordSize);
  if (k < first_ || k >= first_ + held) {
    // The block begins at k and ends at last_ at the latest: with last_ 100, record 1 brings 1 to
    // 64 and record 65 brings the remaining 36.
    music_.readRecords(k, std::min(blockRecords, last_ - k + 1), block_);
    first_ = k;
  }
  // offsetOf counts from 1 within the block too: record 70 in a block from 65 is its sixth, at
  // 5090.
  return std::string_view(block_).substr(offsetOf(k - first_ + 1), recordSize);
}

std::optional<std::int32_t> currentNumberOf(const ShownRecord& shown, const RecordFile& music) {
  const std::int32_t count = musicRecordCount(music);
  if (music.identity() == shown.file) {
    if (shown.number >= 1 && shown.number <= count) return shown.number;
    return std::nullopt;
  }
  // The texts are the record; the rating figures change in place.
  const std::string texts = encodeMusicRecord(shown.record).substr(0, ratingCountOffset);
  // The search goes downwards only: an album shown as 12 is found at 10 after two records before
  // it were deleted. Of several records with equal texts, the highest at or below the old number
  // is taken.
  for (std::int32_t k = std::min(shown.number, count); k >= 1; --k)
    if (music.read(offsetOf(k), ratingCountOffset) == texts) return k;
  return std::nullopt;
}

}  // namespace vinylorn
