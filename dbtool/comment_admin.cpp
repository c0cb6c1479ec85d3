// comments N and comments remove K.
#include <nlohmann/json.hpp>

#include "core/little_endian.h"
#include "core/text.h"
#include "dbtool/data_files.h"
#include "dbtool/locked_files.h"
#include "dbtool/record_fields.h"
#include "dbtool/tool.h"

namespace vinylorn::dbtool {
namespace {

using json = nlohmann::ordered_json;

// Lines that are empty once shown are dropped from the end only, so gaps between lines stay: "A",
// "", "B", "" gives three lines. A comment of nothing but empty lines gives an empty list.
std::vector<std::string> shownLines(const CommentRecord& comment) {
  std::vector<std::string> lines;
  for (const std::string& line : comment.lines) lines.push_back(shown(line));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The number is stored as a double and need not be whole. When storedRecordNumber finds no integer
// in it, the stored value itself is printed, so the prompt and the report can still name the
// record.
std::string recordNumberText(double number) {
  const std::optional<std::int64_t> whole = storedRecordNumber(number);
  return whole ? std::to_string(*whole) : numberForExport(number);
}

// One pass over the comments file. A missing file is no error: it gives an empty array or "0
// comments".
int listComments(Context& context, std::int32_t k) {
  const std::optional<RecordFile> file = openForReading(context, comments::fileName);
  json found = json::array();
  if (file)
    forEachRecordOf(*file, comments::recordSize, [&](std::uint64_t i, std::string_view bytes) {
      // Every int32 converts to double exactly, so a stored 5.5 matches no k.
      if (le::getDouble(bytes, comments::musicRecordNumberOffset) != k) return;
      const CommentRecord comment = decodeCommentRecord(bytes);
      if (context.json) {
        // i is the comment's place in the whole file, the number that remove takes, and not its
        // place among this record's comments.
        found.push_back({{"comment", i}, {"author", shown(comment.authorName)}, {"lines", shownLines(comment)}});
        return;
      }
      context.out << "Comment " << i << " by " << shown(comment.authorName) << ":\n";
      for (const std::string& line : shownLines(comment)) context.out << "  " << line << "\n";
      context.out << "\n";
      // In text mode the array only counts the matches for the closing line.
      found.push_back(i);
    });
  if (context.json)
    context.out << found.dump(2) << "\n";
  else
    context.out << found.size() << (found.size() == 1 ? " comment" : " comments") << " on record " << k << "\n";
  return exitSuccess;
}

std::string commentText(std::int32_t k, const CommentRecord& comment) {
  std::string text = "Comment " + std::to_string(k) + " by " + shown(comment.authorName) + " on record " +
                     recordNumberText(comment.musicRecordNumber) + " will be removed:\n";
  for (const std::string& line : shownLines(comment)) text += "  " + line + "\n";
  return text;
}

// A null file counts as zero comments, so removeComment refuses k before it reads from a missing
// file.
std::int64_t commentCount(const RecordFile* file) { return file ? wholeRecords(*file, comments::recordSize) : 0; }

// k counts from 1, so comment 1 is at offset 0. Callers check k against commentCount first.
std::string commentBytes(const RecordFile& file, std::int32_t k) {
  return file.read(static_cast<std::uint64_t>(k - 1) * comments::recordSize, comments::recordSize);
}

// The comment is shown and confirmed without the lock, then looked up again under it.
int removeComment(Context& context, std::int32_t k) {
  const std::optional<RecordFile> before = openForReading(context, comments::fileName);
  const std::int64_t countBefore = commentCount(before ? &*before : nullptr);
  if (k > countBefore)
    throw ToolError("no comment " + std::to_string(k) + ": comments.dat has " + std::to_string(countBefore));
  const std::string asked = commentBytes(*before, k);
  const CommentRecord removed = decodeCommentRecord(asked);
  confirmChange(context, commentText(k, removed), "Remove it?");

  LockedData data(context.folder, {{DataFile::Comments, IfMissing::Skip}}, toolFileLocation);
  const RecordFile* file = data.file(DataFile::Comments);
  // A number alone does not identify a comment. If comment 3 goes while 5 awaits its answer, place
  // 5 holds the former 6, whose bytes differ, and nothing is written.
  if (k > commentCount(file) || commentBytes(*file, k) != asked)
    throw ToolError("comment " + std::to_string(k) + " changed meanwhile: nothing changed");
  // Saved after the check and before the replacement, so the backup still has the comment.
  const std::string backup = saveBackup(file->path(), context.clock).string();
  data.replaced(DataFile::Comments,
                *rewriteRecords(*file, comments::recordSize, toolFileLocation, allBut(static_cast<std::uint64_t>(k))));
  if (context.json) {
    context.out << json{{"removed", k},
                        {"author", shown(removed.authorName)},
                        {"record", recordNumberText(removed.musicRecordNumber)},
                        {"lines", shownLines(removed)},
                        {"backup", backup}}
                       .dump(2)
                << "\n";
  } else {
    context.out << "Removed comment " << k << " by " << shown(removed.authorName) << " on record "
                << recordNumberText(removed.musicRecordNumber) << "\n"
                << "Saved the old file as " << backup << "\n";
  }
  return exitSuccess;
}

}  // namespace

int moderateComments(Context& context, const Arguments& arguments) {
  const std::vector<std::string>& words = arguments.positional;
  // A single word is taken as a record number, even if it is "remove".
  if (words.size() == 1) return listComments(context, recordNumberArgument(words[0]));
  if (words.size() == 2 && words[0] == "remove") return removeComment(context, recordNumberArgument(words[1]));
  throw UsageError("comments needs a record number, or remove and a comment number");
}

}  // namespace vinylorn::dbtool
