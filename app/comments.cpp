#include "records/comments.h"

#include "app/app.h"
#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/files.h"

namespace vinylorn {

namespace {

using namespace comments;

static_assert(authorNameOffset + authorNameWidth == musicRecordNumberOffset);
static_assert(musicRecordNumberOffset + 8 == linesOffset);
static_assert(linesOffset + 5 * lineWidth == recordSize);

constexpr int commentFileLocation = 160;
constexpr int commentLineLength = 79;
constexpr const char* alreadyCommented = "You've Already Commented on this Album.";

std::uint64_t commentCount(const RecordFile& file) { return file.length() / recordSize; }

CommentRecord readComment(const RecordFile& file, std::uint64_t index) {
  return decodeCommentRecord(file.read(index * recordSize, recordSize));
}

// Scans the file a record at a time.
bool commentedIn(const RecordFile& file, std::string_view callerName, double k) {
  const std::string author = comparableCallerName(callerName);
  const std::uint64_t count = commentCount(file);
  for (std::uint64_t i = 0; i < count; ++i) {
    const CommentRecord comment = readComment(file, i);
    if (comment.musicRecordNumber == k && comparableCallerName(comment.authorName) == author) return true;
  }
  return false;
}

}  // namespace

std::string encodeCommentRecord(const CommentRecord& record) {
  std::string bytes(recordSize, ' ');
  le::putText(bytes, authorNameOffset, authorNameWidth, record.authorName);
  le::putDouble(bytes, musicRecordNumberOffset, record.musicRecordNumber);
  for (std::size_t j = 0; j < record.lines.size(); ++j)
    le::putText(bytes, linesOffset + j * lineWidth, lineWidth, record.lines[j]);
  return bytes;
}

CommentRecord decodeCommentRecord(std::string_view bytes) {
  CommentRecord record;
  record.authorName = le::getText(bytes, authorNameOffset, authorNameWidth);
  record.musicRecordNumber = le::getDouble(bytes, musicRecordNumberOffset);
  for (std::size_t j = 0; j < record.lines.size(); ++j)
    record.lines[j] = le::getText(bytes, linesOffset + j * lineWidth, lineWidth);
  return record;
}

bool hasCommented(const std::filesystem::path& folder, std::string_view callerName, std::int32_t k) {
  const RecordFile file(folder / fileName, commentFileLocation);
  return commentedIn(file, callerName, k);
}

bool storeComment(const std::filesystem::path& folder, const CommentRecord& record) {
  RecordFile file(folder / fileName, commentFileLocation);
  FileLock held = file.lock();
  if (commentedIn(file, record.authorName, record.musicRecordNumber)) return false;
  file.write(commentCount(file) * recordSize, encodeCommentRecord(record));
  return true;
}

bool App::enterComment() {
  const std::string& callerName = door_.caller.callerName;
  if (hasCommented(dataFolder_, callerName, currentRecordNumber)) {
    appScreen.text = alreadyCommented;
    appScreen.foreground = 12;
    printHere();
    door_.PressEnter();
    return true;
  }

  door_.ClearScreen(0);
  appScreen.text = "Enter Comments.5 Lines Maximum.79 Characters Per Line.Enter On Blank Line Quits.";
  appScreen.foreground = 14;
  printHere();
  appScreen.text = std::string(80, '-');
  appScreen.foreground = 8;
  printHere();

  CommentRecord comment;
  for (std::size_t j = 0; j < comment.lines.size(); ++j) {
    appScreen.replyLength = commentLineLength;
    appScreen.text = numberText(static_cast<long long>(j + 1)) + ":";
    appScreen.foreground = 5;
    appScreen.newLine = false;
    printHere();
    readReply();
    if (door_.inputText.empty()) break;
    comment.lines[j] = door_.inputText;
  }

  door_.NewLines(1);
  appScreen.text = " [^S^]ave message or [^A^]bort : ";
  appScreen.foreground = 3;
  appScreen.newLine = false;
  printHere();
  appScreen.replyLength = 1;
  readReply();
  if (upperCase(door_.inputText) != "S") {
    musicFile.reset();
    return false;
  }

  comment.authorName = upperCase(callerName);
  comment.musicRecordNumber = currentRecordNumber;
  if (!storeComment(dataFolder_, comment)) {
    // The same caller saved a comment on this record from another node meanwhile.
    appScreen.text = alreadyCommented;
    appScreen.foreground = 12;
    printHere();
    door_.PressEnter();
  }
  return true;
}

void App::readComments() {
  door_.ClearScreen(0);
  const RecordFile file(dataFolder_ / fileName, commentFileLocation);
  const std::uint64_t count = commentCount(file);
  for (std::uint64_t i = 0; i < count; ++i) {
    const CommentRecord comment = readComment(file, i);
    if (comment.musicRecordNumber != currentRecordNumber) continue;
    door_.ClearScreen(0);
    appScreen.text = "}\xFA\xFE} Comments by " + fixedField(comment.authorName, authorNameWidth) +
                     " for the Album " + fixedField(currentRecord.title, music::titleWidth);
    appScreen.foreground = 9;
    appScreen.background = 0;
    printHere();
    door_.NewLines(2);
    appScreen.foreground = 15;
    for (const std::string& line : comment.lines) {
      appScreen.text = fixedField(line, lineWidth);
      printHere();
    }
    door_.NewLines(1);
    door_.PressEnter();
  }
  appScreen.text = "End of Comments.";
  appScreen.foreground = 12;
  printHere();
  door_.PressEnter();
}

}  // namespace vinylorn
