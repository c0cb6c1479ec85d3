#include "records/ratings.h"

#include "app/app.h"
#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/files.h"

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

namespace {

struct ScreenLine {
  const char* text;
  int colour;
  int blankLinesAfter;
};

constexpr ScreenLine ratingScreen[] = {
    {"                   Pick a number from 1 - 5 to Rate this Album", 14, 1},
    {"   POOR         FAIR         AVERAGE        GOOD         EXCELLENT", 15, 0},
    {"    1            2              3             4               5", 7, 0},
    {"  <-:------------:--------------:-------------:---------------:--->", 8, 2},
};

}  // namespace

void App::rateRecord() {
  if (!recordVote(dataFolder_, door_.caller.callerName, currentRecordNumber)) {
    appScreen.text = "You've Already Rated this Album.";
    appScreen.foreground = 12;
    printHere();
    door_.PressEnter();
    return;
  }
  door_.ClearScreen(0);
  for (const ScreenLine& line : ratingScreen) {
    appScreen.text = line.text;
    appScreen.foreground = line.colour;
    printHere();
    door_.NewLines(line.blankLinesAfter);
  }
  appScreen.text = "Enter Rating : ";
  appScreen.foreground = 9;
  appScreen.newLine = false;
  printHere();
  appScreen.replyLength = 1;
  readReply();
  currentRecord = addRating(*musicFile, currentRecordNumber, ratingForReply(door_.inputText));
}

}  // namespace vinylorn
