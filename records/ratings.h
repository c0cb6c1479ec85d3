// "rating.dat": one 38-byte vote record per caller and music record, only
// ever appended.
//
//   offset  width  field
//        0     30  voterName           upper case, blank-filled CP437
//       30      8  musicRecordNumber   IEEE double little-endian
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "records/music_record.h"

namespace vinylorn {

struct RatingRecord {
  std::string voterName;  // 30
  double musicRecordNumber = 0;
};

namespace rating {
inline constexpr std::size_t recordSize = 38;
inline constexpr std::size_t voterNameOffset = 0, voterNameWidth = 30;
inline constexpr std::size_t musicRecordNumberOffset = 30;
inline constexpr const char* fileName = "rating.dat";
}  // namespace rating

std::string encodeRatingRecord(const RatingRecord& record);
// bytes must hold rating::recordSize bytes.
RatingRecord decodeRatingRecord(std::string_view bytes);

// The vote of callerName on record number k, appended to the folder's
// rating.dat unless that caller has voted on k before: the test and the
// append hold the file's lock together. False for an earlier vote.
bool recordVote(const std::filesystem::path& folder, std::string_view callerName, std::int32_t k);

// The rating a reply gives: its number made whole, below 1 rates 1, above 5 rates 5.
int ratingForReply(std::string_view reply);

// Adds one rating to record k as it is in the file now, under the file's
// lock, so ratings given on several nodes at once all count; returns the
// record as written.
MusicRecord addRating(MusicFile& file, std::int32_t k, int rating);

}  // namespace vinylorn
