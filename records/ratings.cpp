#include "records/ratings.h"

#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/files.h"
#include "records/caller_name.h"

namespace vinylorn {

namespace {

using namespace rating;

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

bool recordVote(const std::filesystem::path& folder, std::string_view callerName, std::int32_t k) {
  RecordFile file(folder / fileName, ratingFileLocation);
  FileLock held = file.lock();
  const std::uint64_t count = file.length() / recordSize;
  const std::string voter = comparableCallerName(callerName);
  for (std::uint64_t i = 0; i < count; ++i) {
    const RatingRecord vote = decodeRatingRecord(file.read(i * recordSize, recordSize));
    if (vote.musicRecordNumber == k && comparableCallerName(vote.voterName) == voter) return false;
  }
  file.write(count * recordSize, encodeRatingRecord({upperCase(callerName), static_cast<double>(k)}));
  return true;
}

int ratingForReply(std::string_view reply) {
  const double number = readNumber(reply);
  if (number < 1) return 1;
  if (number > 5) return 5;
  return roundHalfEven(number, ratingFileLocation);
}

MusicRecord addRating(MusicFile& file, std::int32_t k, int rating) {
  FileLock held = file.lock();
  MusicRecord record = file.readRecord(k);
  record.ratingCount += 1;
  record.ratingTotal += rating;
  file.writeRecord(k, record);
  return record;
}

}  // namespace vinylorn
