// "music.dat": fixed records of 1018 bytes, numbered from 1, no header.
//
//   offset  width  field
//        0     40  title          blank-filled CP437
//       40     40  artist
//       80      2  releaseYear    int16 little-endian
//       82     15  genre
//       97      5  runningTime
//      102 10x30   performers     upper case
//      402 20x30   songs          upper case
//     1002      8  ratingCount    IEEE double little-endian
//     1010      8  ratingTotal
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vinylorn {

struct MusicRecord {
  std::string title;   // 40
  std::string artist;  // 40
  std::int16_t releaseYear = 0;
  std::string genre;                       // 15
  std::string runningTime;                 // 5
  std::array<std::string, 10> performers;  // 30 each
  std::array<std::string, 20> songs;       // 30 each
  double ratingCount = 0;
  double ratingTotal = 0;
};

namespace music {
inline constexpr std::size_t recordSize = 1018;
inline constexpr std::size_t titleOffset = 0, titleWidth = 40;
inline constexpr std::size_t artistOffset = 40, artistWidth = 40;
inline constexpr std::size_t releaseYearOffset = 80;
inline constexpr std::size_t genreOffset = 82, genreWidth = 15;
inline constexpr std::size_t runningTimeOffset = 97, runningTimeWidth = 5;
inline constexpr std::size_t performersOffset = 102, songsOffset = 402, entryWidth = 30;
inline constexpr std::size_t ratingCountOffset = 1002, ratingTotalOffset = 1010;
inline constexpr const char* fileName = "music.dat";
}  // namespace music

// Every text field blank-filled (or cut) to its width.
std::string encodeMusicRecord(const MusicRecord& record);
// bytes must hold music::recordSize bytes; text fields keep their fill blanks.
MusicRecord decodeMusicRecord(std::string_view bytes);

// Whole records in music.dat open as file; a length that is not a whole
// multiple of 1018 (never written by the door) counts only its whole
// records, and the partial tail is left alone.
std::int32_t musicRecordCount(const RecordFile& file);
// Record k, 1 <= k <= musicRecordCount.
MusicRecord readMusicRecord(const RecordFile& file, std::int32_t k);
// The stored bytes of records first, first + 1, ... in one read into bytes
// (whose room a scan keeps from one block to the next): count of them, or as
// many whole ones as the file still holds, at least record first.
void readMusicRecords(const RecordFile& file, std::int32_t first, std::int32_t count, std::string& bytes);
// Record k (k = musicRecordCount + 1 appends).
void writeMusicRecord(RecordFile& file, std::int32_t k, const MusicRecord& record);

// "music.dat" opened for reading by record number; changes take the file's
// lock and a descriptor of their own.
class MusicFile {
 public:
  explicit MusicFile(const std::filesystem::path& folder);
  std::int32_t recordCount() const { return musicRecordCount(file_); }
  MusicRecord readRecord(std::int32_t k) const { return readMusicRecord(file_, k); }
  void readRecords(std::int32_t first, std::int32_t count, std::string& bytes) const {
    readMusicRecords(file_, first, count, bytes);
  }
  // Record k written under the file's lock.
  void writeRecord(std::int32_t k, const MusicRecord& record);
  // Appends under the file's lock; returns the new record's number.
  std::int32_t appendRecord(const MusicRecord& record);
  // The file on disk these records are read from.
  FileIdentity identity() const { return file_.identity(); }

 private:
  std::filesystem::path folder_;
  RecordFile file_;
};

// The records of a music file from 1 to last (its count when the scan
// began), read a block of many records at a time: a scan of the whole file
// costs about as much as reading it, and never holds more than a block.
class MusicScan {
 public:
  static constexpr std::int32_t blockRecords = 64;

  MusicScan(const MusicFile& music, std::int32_t last) : music_(music), last_(last) {}
  // The stored bytes of record k, 1 <= k <= last, read with the block it
  // begins when it was not read ahead; valid until the next call.
  std::string_view record(std::int32_t k);
  // The records read ahead are read again when they are wanted: after a
  // wait for the caller, other nodes may have written them.
  void readAfresh() { block_.clear(); }

 private:
  const MusicFile& music_;
  std::int32_t last_;
  std::int32_t first_ = 0;  // the block's first record
  std::string block_;
};

// The album a caller looks at: record number k as read from the music.dat
// that was open then (its identity).
struct ShownRecord {
  FileIdentity file;
  std::int32_t number = 0;
  MusicRecord record;
};

// The number the shown album has in music, held locked by the caller. It is
// still k when music is the file it was read from: numbers move only when
// music.dat is replaced. Otherwise it is the nearest record at or below k
// with the same texts (a deletion moves the records behind it down); nullopt
// when there is none: the album was deleted, or changed by the sysop.
std::optional<std::int32_t> currentNumberOf(const ShownRecord& shown, const RecordFile& music);

}  // namespace vinylorn
