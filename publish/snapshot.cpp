/*
 * Copies the door's data files into a working folder and checks them, so that later steps read a
 * state that no longer changes. takeSnapshot holds the locks on music.dat and comments.dat
 * together while it checks their lengths, copies them and counts their records. The slower look at
 * each album's rating figures runs on the copy once the locks are gone. The trivia champion is
 * read last, from the door's own folder under a separate lock.
 */
#include "publish/snapshot.h"

#include <cmath>
#include <fstream>
#include <optional>

#include "core/text.h"
#include "platform/files.h"
#include "records/comments.h"
#include "records/data_locks.h"
#include "records/music_record.h"
#include "records/trivia_file.h"

namespace vinylorn::publish {
namespace {

constexpr std::size_t copyBlock = 1 << 20;

void copyWhole(const RecordFile& from, const std::filesystem::path& to) {
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  std::string block;
  for (std::uint64_t offset = 0; offset < from.length(); offset += copyBlock) {
    from.readInto(offset, copyBlock, block);
    // The length comes from the block, not from copyBlock, because the last read may bring fewer
    // bytes.
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  out.flush();
  if (!out) throw PublishError("cannot write the copy of the data in " + to.parent_path().string());
}

void requireWholeRecords(const RecordFile& file, std::size_t recordSize, const char* name) {
  const std::uint64_t length = file.length();
  if (length % recordSize == 0) return;
  // With records of 100 bytes, a length of 250 ends inside record 3. A length of zero passes the
  // test above as a file without records.
  throw PublishError(std::string(name) + " is damaged: it ends inside record " +
                     std::to_string(length / recordSize + 1) + " (" + std::to_string(length) +
                     " bytes); vinylorn-db check names the damage and check --repair mends it");
}

// The stored rating figures of every album are numbers votes can give.
void requireRatingFigures(const std::filesystem::path& musicCopy, std::int32_t albums) {
  const MusicFile music(musicCopy.parent_path());
  MusicScan scan(music, albums);
  for (std::int32_t k = 1; k <= albums; ++k) {
    const MusicRecord record = decodeMusicRecord(scan.record(k));
    // Later code divides the total by the count and prints the count, so NaN, infinity and
    // negative figures are stopped here.
    const bool fine = std::isfinite(record.ratingCount) && std::isfinite(record.ratingTotal) &&
                      record.ratingCount >= 0 && record.ratingTotal >= 0;
    if (!fine)
      throw PublishError("music.dat is damaged: record " + std::to_string(k) +
                         " has rating figures no votes can give; vinylorn-db check --repair mends it");
  }
}

Champion readChampion(const std::filesystem::path& path) {
  std::error_code error;
  // A file that is missing, or whose state cannot be read, gives an empty name, which the front
  // page shows as nobody having played.
  if (!std::filesystem::exists(path, error)) return {};
  // The lock is the door's exclusive one, which needs the file open for writing.
  RecordFile file(path, publishFileLocation);
  const FileLock lock = file.lock();
  const std::vector<std::string> lines = splitLines(file.read(0, static_cast<std::size_t>(file.length())));
  // The first line is the name and the second the score; with fewer lines there is no champion.
  if (lines.size() < 2) return {};
  return {trimRight(lines[0]), trim(lines[1])};
}

}  // namespace

Snapshot takeSnapshot(const std::filesystem::path& doorFolder, const std::filesystem::path& into) {
  std::error_code error;
  if (!std::filesystem::is_directory(doorFolder, error))
    throw PublishError("no folder " + doorFolder.string() + " (--folder names the door's folder)");
  Snapshot snapshot{into, 0, 0, {}};
  {
    // The locks last to the end of this block, so both copies belong to the same moment; keep slow
    // work out of it.
    LockedData data(doorFolder, {{DataFile::Music, IfMissing::Skip}, {DataFile::Comments, IfMissing::Skip}},
                    publishFileLocation);
    const RecordFile* music = data.file(DataFile::Music);
    if (!music) throw PublishError("no music.dat in " + doorFolder.string() + " (--folder names the door's folder)");
    requireWholeRecords(*music, music::recordSize, music::fileName);
    copyWhole(*music, into / music::fileName);
    snapshot.albums = static_cast<std::int32_t>(music->length() / music::recordSize);
    if (const RecordFile* comments = data.file(DataFile::Comments)) {
      requireWholeRecords(*comments, comments::recordSize, comments::fileName);
      copyWhole(*comments, into / comments::fileName);
      snapshot.comments = static_cast<std::int64_t>(comments->length() / comments::recordSize);
    } else {
      // Creates an empty file, so the snapshot folder holds a comments.dat in either case.
      std::ofstream(into / comments::fileName, std::ios::binary | std::ios::trunc);
    }
  }
  requireRatingFigures(into / music::fileName, snapshot.albums);
  snapshot.champion = readChampion(doorFolder / trivia::fileName);
  return snapshot;
}

}  // namespace vinylorn::publish
