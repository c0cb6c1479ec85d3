// edit and delete: changes to music.dat under its lock.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <functional>

#include "core/little_endian.h"
#include "core/text.h"
#include "dbtool/data_files.h"
#include "dbtool/locked_files.h"
#include "dbtool/record_fields.h"
#include "dbtool/tool.h"
#include "records/renumbering.h"

namespace vinylorn::dbtool {
namespace {

using json = nlohmann::ordered_json;

ToolError noRecord(std::int32_t k, std::int64_t count) {
  return ToolError("no record " + std::to_string(k) + ": music.dat has " + std::to_string(count));
}

// Checks the number against the file the caller has open. That holds only for the moment: without
// a lock the file can shrink afterwards, so editRecord checks k again once it has the lock.
std::int32_t existingRecord(const Arguments& arguments, const char* verb, const RecordFile& file) {
  if (arguments.positional.size() != 1) throw UsageError(std::string(verb) + " needs one record number");
  const std::int32_t k = recordNumberArgument(arguments.positional[0]);
  const std::int64_t count = wholeRecords(file, music::recordSize);
  if (k > count) throw noRecord(k, count);
  return k;
}

// Control characters become blanks: they would act on a caller's terminal.
std::string textOption(const std::string& option, const std::string& value, std::size_t width) {
  // The width is measured on the converted bytes after trimming, so blanks at the end do not count
  // against it. Text that is too long is refused rather than cut.
  std::string bytes = trimRight(replaceControlCharacters(cp437Argument(option, value)));
  if (bytes.size() > width)
    throw UsageError(option + ": " + std::to_string(bytes.size()) + " characters, the field holds " +
                     std::to_string(width));
  return bytes;
}

// "A; B; C": the whole list, upper-cased as the door stores it; "" empties it.
template <std::size_t N>
std::array<std::string, N> entriesOption(const std::string& option, const std::string& value) {
  std::vector<std::string> given;
  // The bound is <= so that an empty value still makes one pass and gives one empty entry, which
  // is dropped below. For "A; B" the passes start at 0 and 2; the last finds no semicolon, end
  // becomes the size 4, and start = 5 ends the loop.
  for (std::size_t start = 0; start <= value.size();) {
    const std::size_t end = std::min(value.find(';', start), value.size());
    given.push_back(trim(std::string_view(value).substr(start, end - start)));
    start = end + 1;
  }
  while (!given.empty() && given.back().empty()) given.pop_back();
  // Counted after the empty entries at the end are gone, so a closing semicolon after a full list
  // is accepted.
  if (given.size() > N)
    throw UsageError(option + ": " + std::to_string(given.size()) + " entries, at most " + std::to_string(N));
  // Slots past the given entries stay empty strings, so the option replaces the whole list and old
  // entries do not linger behind a shorter one.
  std::array<std::string, N> entries;
  for (std::size_t i = 0; i < given.size(); ++i) {
    // A gap inside the list is refused and not closed up: "A;;B" fails with entry 2.
    if (given[i].empty()) throw UsageError(option + ": entry " + std::to_string(i + 1) + " is empty");
    entries[i] = upperCase(textOption(option, given[i], music::entryWidth));
  }
  return entries;
}

// The record with every change of the command line made, or a UsageError
// before anything is read.
using RecordChange = std::function<void(MusicRecord&)>;

// Checks each given option and turns it into a function that sets one field. Functions are kept,
// and not a finished record, because editRecord applies them twice: to the record it shows, and to
// the one it reads again under the lock. Fields without an option are left as they are.
std::vector<RecordChange> changesOf(const Arguments& arguments) {
  // The pointer to member lets one loop fill four different fields. A required field may not be
  // made empty; the others may.
  struct TextOption {
    const char* option;
    std::size_t width;
    std::string MusicRecord::*field;
    bool required;
  };
  static const TextOption texts[] = {{"--title", music::titleWidth, &MusicRecord::title, true},
                                     {"--artist", music::artistWidth, &MusicRecord::artist, true},
                                     {"--genre", music::genreWidth, &MusicRecord::genre, false},
                                     {"--time", music::runningTimeWidth, &MusicRecord::runningTime, false}};
  std::vector<RecordChange> changes;
  for (const TextOption& text : texts) {
    const std::string* value = arguments.value(text.option);
    // Null means the option was not given, which is not the same as an empty value: --genre ""
    // clears the genre, while no --genre leaves it alone.
    if (!value) continue;
    std::string bytes = textOption(text.option, *value, text.width);
    if (text.required && trim(bytes).empty()) throw UsageError(std::string(text.option) + " may not be empty");
    // bytes is captured by value because the local is gone when the change runs, after changesOf
    // has returned.
    changes.push_back([field = text.field, bytes](MusicRecord& record) { record.*field = bytes; });
  }
  if (const std::string* value = arguments.value("--year")) {
    // A blank value is turned down here without asking parseYear. There is no way to clear the
    // year through this option.
    const std::optional<std::int16_t> year = trim(*value).empty() ? std::nullopt : parseYear(*value);
    if (!year) throw UsageError("--year: \"" + *value + "\" is no whole number from -32768 to 32767");
    changes.push_back([year = *year](MusicRecord& record) { record.releaseYear = year; });
  }
  if (const std::string* value = arguments.value("--performers"))
    changes.push_back(
        [entries = entriesOption<10>("--performers", *value)](MusicRecord& record) { record.performers = entries; });
  if (const std::string* value = arguments.value("--songs"))
    changes.push_back(
        [entries = entriesOption<20>("--songs", *value)](MusicRecord& record) { record.songs = entries; });
  return changes;
}

std::string joinedEntries(const RecordFields& fields, bool songs) {
  std::string joined;
  for (const std::string& entry : songs ? fields.songs : fields.performers)
    joined += (joined.empty() ? "" : "; ") + entry;
  return joined;
}

// "  title: OLD -> NEW" for each field that changes.
std::string differences(const MusicRecord& before, const MusicRecord& after) {
  // Compares the texts that fieldsOf gives, with each list joined into one string, so one changed
  // song prints the whole old and new list. An empty result tells editRecord that there is nothing
  // to do.
  const RecordFields old = fieldsOf(before), now = fieldsOf(after);
  const std::pair<const char*, std::pair<std::string, std::string>> rows[] = {
      {"title", {old.title, now.title}},
      {"artist", {old.artist, now.artist}},
      {"year", {old.releaseYear, now.releaseYear}},
      {"genre", {old.genre, now.genre}},
      {"running time", {old.runningTime, now.runningTime}},
      {"performers", {joinedEntries(old, false), joinedEntries(now, false)}},
      {"songs", {joinedEntries(old, true), joinedEntries(now, true)}}};
  std::string text;
  for (const auto& [name, values] : rows)
    if (values.first != values.second)
      text += "  " + std::string(name) + ": \"" + values.first + "\" -> \"" + values.second + "\"\n";
  return text;
}

// The same album: its texts (the rating figures change in place with each vote).
bool sameRecord(const MusicRecord& a, const MusicRecord& b) {
  // Both sides are encoded first, so the fields are compared as stored bytes, from the start of
  // the record up to ratingCountOffset. Anything from that offset on may differ.
  return encodeMusicRecord(a).compare(0, music::ratingCountOffset, encodeMusicRecord(b), 0, music::ratingCountOffset) ==
         0;
}

}  // namespace

// Works in two phases. Without the lock it reads the record, applies the changes to a copy and
// asks for confirmation with the differences. Under the lock it reads the record again, makes sure
// its texts are still those shown, and applies the same changes to the fresh copy before writing.
int editRecord(Context& context, const Arguments& arguments) {
  if (arguments.values.empty())
    throw UsageError("edit needs at least one of --title, --artist, --year, --genre, --time, --performers, --songs");
  // Every value is checked before anything is read, so a refusal changes nothing.
  const std::vector<RecordChange> changes = changesOf(arguments);
  const std::int32_t k = existingRecord(arguments, "edit", openMusicForReading(context));
  const MusicRecord shownBefore = readMusicRecord(openMusicForReading(context), k);
  MusicRecord record = shownBefore;
  for (const RecordChange& change : changes) change(record);
  const std::string changed = differences(shownBefore, record);
  // Returns before the prompt, the lock and the backup, so repeating an edit leaves no extra
  // backup behind.
  if (changed.empty()) {
    context.out << "Record " << k << " already reads so: nothing changed\n";
    return exitSuccess;
  }
  confirmChange(context, "Record " + std::to_string(k) + " will change:\n" + changed, "Change it?");

  // Taken only after the answer, so a prompt left open does not keep music.dat locked. The
  // reference below points into data, which therefore has to outlive its use.
  LockedData data = lockMusic(context);
  const RecordFile& music = *data.file(DataFile::Music);
  // The count is tested first: || stops there, so readMusicRecord is not asked for a record past
  // the end of a file that has shrunk.
  if (k > wholeRecords(music, music::recordSize) || !sameRecord(readMusicRecord(music, k), shownBefore))
    throw ToolError("record " + std::to_string(k) + " changed meanwhile: nothing changed");
  // The changes go onto the record as it is now, with any vote given since it was shown.
  record = readMusicRecord(music, k);
  for (const RecordChange& change : changes) change(record);
  // Has to come before the rewrite, while the file at this path still holds the old record.
  const std::filesystem::path backup = saveBackup(music.path(), context.clock);
  // A new file rather than a write in place, which a crash could tear.
  if (std::optional<LockedFile> replaced =
          rewriteRecords(music, music::recordSize, toolFileLocation,
                         [&](std::uint64_t i, std::string bytes) -> std::optional<std::string> {
                           // i counts from 1 like k. Only record k gets new bytes; the others are
                           // handed back as they came, which keeps their order and numbers.
                           if (i == static_cast<std::uint64_t>(k)) return encodeMusicRecord(record);
                           return bytes;
                         }))
    data.replaced(DataFile::Music, std::move(*replaced));

  // Taken from the record that was written and not from the one shown before the prompt.
  const RecordFields fields = fieldsOf(record);
  if (context.json) {
    context.out << json{{"number", k},
                        {"title", fields.title},
                        {"artist", fields.artist},
                        {"releaseYear", record.releaseYear},
                        {"genre", fields.genre},
                        {"runningTime", fields.runningTime},
                        {"performers", fields.performers},
                        {"songs", fields.songs},
                        {"backup", backup.string()}}
                       .dump(2)
                << "\n";
  } else {
    context.out << "Record " << k << " now: " << fields.title << " / " << fields.artist << " / " << fields.releaseYear
                << " / " << fields.genre << " / " << fields.runningTime << "\n"
                << "Saved the old file as " << backup.string() << "\n";
  }
  return exitSuccess;
}

namespace {

// Counts the votes or comments that belong to record k; recordSize and numberOffset tell the two
// files apart. A missing file has none.
std::int64_t entriesOn(const Context& context, const char* name, std::size_t recordSize, std::size_t numberOffset,
                       std::int32_t k) {
  const std::optional<RecordFile> file = openForReading(context, name);
  if (!file) return 0;
  std::int64_t count = 0;
  forEachRecordOf(*file, recordSize, [&](std::uint64_t, std::string_view bytes) {
    // storedRecordNumber returns an optional, and an empty one equals no k, so an entry without a
    // usable number is not counted.
    if (storedRecordNumber(le::getDouble(bytes, numberOffset)) == k) ++count;
  });
  return count;
}

std::string counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// count is the number of records before the deletion. The votes and comments are counted without a
// lock and can change before the answer; the final report takes its figures from the Deletion
// instead.
std::string deletionText(const Context& context, std::int32_t k, const MusicRecord& record, std::int64_t count) {
  const std::int64_t votes =
      entriesOn(context, rating::fileName, rating::recordSize, rating::musicRecordNumberOffset, k);
  const std::int64_t comments =
      entriesOn(context, comments::fileName, comments::recordSize, comments::musicRecordNumberOffset, k);
  std::string text = "Record " + std::to_string(k) + " will be deleted: " + shown(record.title) + " / " +
                     shown(record.artist) + ",\nwith its " + counted(votes, "vote", "votes") + " and " +
                     counted(comments, "comment", "comments") + ".\n";
  // Deleting record 5 of 8 announces that records 6 to 8 move down. Deleting the last record moves
  // nothing, so the sentence is left out.
  if (k < count)
    text += "Records " + std::to_string(k + 1) + " to " + std::to_string(count) +
            " move down one number, with their votes and comments.\n";
  return text;
}

}  // namespace

int deleteRecord(Context& context, const Arguments& arguments) {
  // As the door's DELETE mode: the records but k in order, then any partial tail as it is.
  const RecordFile before = openMusicForReading(context);
  const std::int32_t k = existingRecord(arguments, "delete", before);
  const MusicRecord asked = readMusicRecord(before, k);
  confirmChange(context, deletionText(context, k, asked, wholeRecords(before, music::recordSize)), "Delete it?");
  std::vector<std::string> backups;
  bool changedMeanwhile = false;
  // The qualified name is needed, as this function's own name hides the one in the outer
  // namespace. The callback gets the record found at k, compares it with the one the user
  // confirmed, and saves the backups only when they match.
  const std::optional<Deletion> deletion =
      vinylorn::deleteRecord(context.folder, k, toolFileLocation, [&](const MusicRecord& record) {
        if (!sameRecord(record, asked)) {
          changedMeanwhile = true;
          return false;
        }
        // Files that do not exist are passed over, so the list of backups can be shorter than
        // three.
        for (const char* name : {music::fileName, rating::fileName, comments::fileName})
          if (std::filesystem::exists(dataPath(context, name)))
            backups.push_back(saveBackup(dataPath(context, name), context.clock).string());
        return true;
      });
  // Tested before deletion, so that a refusal by the callback is reported as a change and not as a
  // missing record.
  if (changedMeanwhile) throw ToolError("record " + std::to_string(k) + " changed meanwhile: nothing changed");
  // The count is read anew, since the one from before the prompt may no longer be true.
  if (!deletion) throw noRecord(k, wholeRecords(openMusicForReading(context), music::recordSize));
  const MusicRecord& deleted = deletion->record;
  const Renumbered& votes = deletion->votes;
  const Renumbered& comments = deletion->comments;
  // The count before the deletion: with 7 remaining it is 8, and both reports print count - 1,
  // which is 7 again.
  const std::int64_t count = deletion->remaining + 1;

  if (context.json) {
    context.out << json{{"deleted", k},
                        {"title", shown(deleted.title)},
                        {"artist", shown(deleted.artist)},
                        {"records", count - 1},
                        {"votesRemoved", votes.removed},
                        {"votesMoved", votes.moved},
                        {"commentsRemoved", comments.removed},
                        {"commentsMoved", comments.moved},
                        {"backups", backups}}
                       .dump(2)
                << "\n";
  } else {
    context.out << "Deleted record " << k << ": " << shown(deleted.title) << " / " << shown(deleted.artist) << "\n"
                << "Votes: " << votes.removed << " removed, " << votes.moved << " moved down\n"
                << "Comments: " << comments.removed << " removed, " << comments.moved << " moved down\n"
                << count - 1 << " records remain\n";
    for (const std::string& backup : backups) context.out << "Saved the old file as " << backup << "\n";
  }
  return exitSuccess;
}

}  // namespace vinylorn::dbtool
