// "rating.dat": one 38-byte vote record per caller and music record,
// appended with its rating.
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

enum class VoteOutcome { Stored, AlreadyRated, AlbumGone };

// Whether callerName may rate the shown album, under the locks of music.dat
// and rating.dat: not when the album is gone (currentNumberOf) or has the
// caller's vote. Stored means it may; room for the vote is then taken on the
// disk, so a full disk shows before the caller picks a rating.
VoteOutcome checkVote(const std::filesystem::path& folder, const ShownRecord& shown, std::string_view callerName);

struct Vote {
  VoteOutcome outcome = VoteOutcome::Stored;
  MusicRecord record;  // as written, when stored
};

// The vote of callerName and its rating stored together, under the locks of
// music.dat and rating.dat for the duplicate test, the append and the new
// totals, on the album the caller looks at wherever it is now; nothing is
// stored when it is gone or has the caller's vote already. A write that
// fails leaves neither.
Vote storeVote(const std::filesystem::path& folder, const ShownRecord& shown, std::string_view callerName, int rating);

// The rating a reply gives: its number made whole, below 1 rates 1, above 5 rates 5.
int ratingForReply(std::string_view reply);

}  // namespace vinylorn
