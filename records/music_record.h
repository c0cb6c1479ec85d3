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
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vinylorn {

struct MusicRecord {
  std::string title;        // 40
  std::string artist;       // 40
  std::int16_t releaseYear = 0;
  std::string genre;        // 15
  std::string runningTime;  // 5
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

// "music.dat" opened for random access by record number. A length that is
// not a whole multiple of 1018 (never written by the door) counts only its
// whole records; the partial tail is left alone.
class MusicFile {
 public:
  explicit MusicFile(const std::filesystem::path& folder);
  // recordCount: whole records in the file now.
  std::int32_t recordCount() const;
  // readRecord: record k, 1 <= k <= recordCount.
  MusicRecord readRecord(std::int32_t k) const;
  // writeRecord: record k (k = recordCount + 1 appends).
  void writeRecord(std::int32_t k, const MusicRecord& record);
  // Appends under the file's lock; returns the new record's number.
  std::int32_t appendRecord(const MusicRecord& record);
  [[nodiscard]] FileLock lock() { return file_.lock(); }
  RecordFile& file() { return file_; }

 private:
  RecordFile file_;
};

}  // namespace vinylorn
