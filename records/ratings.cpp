/*
 * Encodes and decodes votes, and decides whether a caller may add one. Checking and storing are
 * separate steps that each take the locks afresh through lockShownAlbum, so storing repeats the
 * duplicate search instead of relying on an earlier check. Storing raises the album's totals first
 * and appends the vote second, and puts the totals back if the append throws.
 */
#include "records/ratings.h"

#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/files.h"
#include "records/caller_name.h"
#include "records/data_locks.h"

namespace vinylorn {

namespace {

using namespace rating;

// The two fields must fill the record with no gap or overlap: 0 + 30 = 30, then 30 + 8 = 38.
static_assert(voterNameOffset + voterNameWidth == musicRecordNumberOffset);
static_assert(musicRecordNumberOffset + 8 == recordSize);

constexpr int ratingFileLocation = 150;

}  // namespace

std::string encodeRatingRecord(const RatingRecord& record) {
  std::string bytes(recordSize, ' ');
  le::putText(bytes, voterNameOffset, voterNameWidth, record.voterName);
  le::putDouble(bytes, musicRecordNumberOffset, record.musicRecordNumber);
  return bytes;
}

RatingRecord decodeRatingRecord(std::string_view bytes) {
  return {le::getText(bytes, voterNameOffset, voterNameWidth), le::getDouble(bytes, musicRecordNumberOffset)};
}

namespace {

bool hasVoted(const RecordFile& votes, std::string_view callerName, std::int32_t k) {
  // Integer division leaves out a partial record at the end: 80 bytes give 2 records, and the last
  // 4 bytes are not compared.
  const std::uint64_t count = votes.length() / recordSize;
  const std::string voter = comparableCallerName(callerName);
  for (std::uint64_t i = 0; i < count; ++i) {
    const RatingRecord vote = decodeRatingRecord(votes.read(i * recordSize, recordSize));
    if (vote.musicRecordNumber == k && comparableCallerName(vote.voterName) == voter) return true;
  }
  return false;
}

}  // namespace

VoteOutcome checkVote(const std::filesystem::path& folder, const ShownRecord& shown, std::string_view callerName) {
  LockedAlbum held = lockShownAlbum(folder, shown, DataFile::Ratings, ratingFileLocation);
  if (!held.number) return VoteOutcome::AlbumGone;
  RecordFile& votes = *held.data.file(DataFile::Ratings);
  if (hasVoted(votes, callerName, *held.number)) return VoteOutcome::AlreadyRated;
  votes.reserve(votes.length() / recordSize * recordSize, recordSize);
  return VoteOutcome::Stored;
}

Vote storeVote(const std::filesystem::path& folder, const ShownRecord& shown, std::string_view callerName, int rating) {
  LockedAlbum held = lockShownAlbum(folder, shown, DataFile::Ratings, ratingFileLocation);
  if (!held.number) return {VoteOutcome::AlbumGone, {}};
  RecordFile& votes = *held.data.file(DataFile::Ratings);
  if (hasVoted(votes, callerName, *held.number)) return {VoteOutcome::AlreadyRated, {}};
  RecordFile& music = *held.data.file(DataFile::Music);
  // Kept unchanged beside the raised copy, because the catch block below needs the old totals to
  // write back.
  const MusicRecord before = readMusicRecord(music, *held.number);
  MusicRecord rated = before;
  rated.ratingCount += 1;
  rated.ratingTotal += rating;
  // The record is rewritten in place, which a full disk does not stop; the
  // vote is appended after it, and when that fails the record goes back.
  writeMusicRecord(music, *held.number, rated);
  try {
    // Rounding down to a whole record puts the vote over any partial one at the end: at length 80
    // it goes to offset 76, which keeps the records after it aligned.
    votes.write(votes.length() / recordSize * recordSize,
                encodeRatingRecord({upperCase(callerName), static_cast<double>(*held.number)}));
  } catch (...) {
    writeMusicRecord(music, *held.number, before);
    throw;
  }
  return {VoteOutcome::Stored, rated};
}

int ratingForReply(std::string_view reply) {
  const double number = readNumber(reply);
  // The limits are applied before rounding, so a huge number in the reply is settled without being
  // converted to int: 99999999999 gives 5.
  if (number < 1) return 1;
  if (number > 5) return 5;
  return roundHalfEven(number, ratingFileLocation);
}

}  // namespace vinylorn
