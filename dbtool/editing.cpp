// edit and delete: changes to music.dat under its lock.
#include <nlohmann/json.hpp>

#include "core/text.h"
#include "dbtool/data_files.h"
#include "dbtool/record_fields.h"
#include "dbtool/tool.h"
#include "records/renumbering.h"

namespace vinylorn::dbtool {
namespace {

using json = nlohmann::ordered_json;

// Shared by the check before a change and by a deletion that finds no such record.
ToolError noRecord(std::int32_t k, std::int64_t count) {
  return ToolError("no record " + std::to_string(k) + ": music.dat has " + std::to_string(count));
}

// The number is held against the whole records in the file handed in, so the answer is as fresh as
// that file: edit passes the locked one, delete one opened just for the check.
std::int32_t existingRecord(const Arguments& arguments, const char* verb, const RecordFile& file) {
  if (arguments.positional.size() != 1) throw UsageError(std::string(verb) + " needs one record number");
  const std::int32_t k = recordNumberArgument(arguments.positional[0]);
  const std::int64_t count = wholeRecords(file, music::recordSize);
  if (k > count) throw noRecord(k, count);
  return k;
}

// Control characters become blanks: they would act on a caller's terminal.
std::string textOption(const std::string& option, const std::string& value, std::size_t width) {
  // Converted first, so that the width is counted in code page 437 bytes: é is two bytes in UTF-8
  // but one here. Trimming comes last, so a control character at the end goes too once it is a
  // blank.
  const std::string bytes = trimRight(replaceControlCharacters(cp437Argument(option, value)));
  if (bytes.size() > width)
    throw UsageError(option + ": " + std::to_string(bytes.size()) + " characters, the field holds " + std::to_string(width));
  return bytes;
}

}  // namespace

int editRecord(Context& context, const Arguments& arguments) {
  // An option with an empty value still counts as given: --title "" clears the title, and an empty
  // --year stores 0.
  if (arguments.values.empty()) throw UsageError("edit needs at least one of --title, --artist, --year, --genre, --time");
  struct TextOption {
    const char* option;
    std::size_t width;
    std::string MusicRecord::*field;
  };
  // The member pointers tie each option to its field and width, so one loop handles the four
  // texts.
  const TextOption texts[] = {{"--title", music::titleWidth, &MusicRecord::title},
                              {"--artist", music::artistWidth, &MusicRecord::artist},
                              {"--genre", music::genreWidth, &MusicRecord::genre},
                              {"--time", music::runningTimeWidth, &MusicRecord::runningTime}};
  // Every value is checked before the lock is taken, so a refusal changes nothing.
  std::vector<std::pair<std::string MusicRecord::*, std::string>> changes;
  for (const TextOption& text : texts)
    if (const std::string* value = arguments.value(text.option))
      changes.emplace_back(text.field, textOption(text.option, *value, text.width));
  std::optional<std::int16_t> year;
  if (const std::string* value = arguments.value("--year")) {
    year = parseYear(*value);
    if (!year) throw UsageError("--year: \"" + *value + "\" is no whole number from -32768 to 32767");
  }

  // The lock is held until data goes out of scope at the return. The record is read after this
  // point, since one read earlier could put old values back over a change made by a door in
  // between.
  LockedData data = lockMusic(context);
  const RecordFile& music = *data.file(DataFile::Music);
  const std::int32_t k = existingRecord(arguments, "edit", music);
  MusicRecord record = readMusicRecord(music, k);
  // Fields without an option keep what was read, the rating figures among them.
  for (const auto& [field, value] : changes) record.*field = value;
  if (year) record.releaseYear = *year;
  // A new file rather than a write in place, which a crash could tear.
  if (std::optional<LockedFile> replaced =
          rewriteRecords(music, music::recordSize, toolFileLocation,
                         [&](std::uint64_t i, std::string bytes) -> std::optional<std::string> {
                           // Record k is swapped for its new encoding and the others are passed on
                           // as they were read.
                           return i == static_cast<std::uint64_t>(k) ? encodeMusicRecord(record) : bytes;
                         }))
    data.replaced(DataFile::Music, std::move(*replaced));

  // Taken from the record in memory, so the output shows the values as they were encoded, after
  // trimming and conversion.
  const RecordFields fields = fieldsOf(record);
  if (context.json) {
    context.out << json{{"number", k},          {"title", fields.title},     {"artist", fields.artist},
                        {"releaseYear", record.releaseYear}, {"genre", fields.genre}, {"runningTime", fields.runningTime}}
                       .dump(2)
                << "\n";
  } else {
    context.out << "Record " << k << " now: " << fields.title << " / " << fields.artist << " / " << fields.releaseYear
                << " / " << fields.genre << " / " << fields.runningTime << "\n";
  }
  return exitSuccess;
}

int deleteRecord(Context& context, const Arguments& arguments) {
  // As the door's DELETE mode: the records but k in order, then any partial tail as it is.
  const std::int32_t k = existingRecord(arguments, "delete", openMusicForReading(context));
  // The qualification is needed: inside this namespace the bare name finds the function being
  // defined here.
  const std::optional<Deletion> deletion = vinylorn::deleteRecord(context.folder, k, toolFileLocation);
  // The file may have become shorter since the check above, so the count in the message is read
  // anew.
  if (!deletion) throw noRecord(k, wholeRecords(openMusicForReading(context), music::recordSize));
  // The deletion hands back the removed record, which music.dat no longer holds, so that its title
  // and artist can be shown.
  const MusicRecord& deleted = deletion->record;
  const Renumbered& votes = deletion->votes;
  const Renumbered& comments = deletion->comments;
  // The count before the deletion. Both outputs subtract one again: with 9 records remaining,
  // count is 10 and 9 is printed.
  const std::int64_t count = deletion->remaining + 1;

  if (context.json) {
    context.out << json{{"deleted", k},
                        {"title", shown(deleted.title)},
                        {"artist", shown(deleted.artist)},
                        {"records", count - 1},
                        {"votesRemoved", votes.removed},
                        {"votesMoved", votes.moved},
                        {"commentsRemoved", comments.removed},
                        {"commentsMoved", comments.moved}}
                       .dump(2)
                << "\n";
  } else {
    context.out << "Deleted record " << k << ": " << shown(deleted.title) << " / " << shown(deleted.artist) << "\n"
                << "Votes: " << votes.removed << " removed, " << votes.moved << " moved down\n"
                << "Comments: " << comments.removed << " removed, " << comments.moved << " moved down\n"
                << count - 1 << " records remain\n";
  }
  return exitSuccess;
}

}  // namespace vinylorn::dbtool
