/*
 * Keeps the comments on albums as fixed-width records and allows one per caller and album.
 * Checking and storing both go through lockShownAlbum, which locks the files and finds the album's
 * present number, and then through the same scan for an earlier comment. Reading takes no lock of
 * its own: it settles a pending journal first and then walks the file from the front.
 */
#include "records/comments.h"

#include "core/little_endian.h"
#include "platform/files.h"
#include "records/caller_name.h"
#include "records/data_locks.h"

namespace vinylorn {

namespace {

using namespace comments;

static_assert(authorNameOffset + authorNameWidth == musicRecordNumberOffset);
static_assert(musicRecordNumberOffset + 8 == linesOffset);
static_assert(linesOffset + 5 * lineWidth == recordSize);

constexpr int commentFileLocation = 160;

// The division drops a partial record at the end, so storeComment writes over such a tail: with
// 1000 bytes the count is 2 and the next record goes to offset 876.
std::uint64_t commentCount(const RecordFile& file) { return file.length() / recordSize; }

CommentRecord readComment(const RecordFile& file, std::uint64_t index) {
  return decodeCommentRecord(file.read(index * recordSize, recordSize));
}

// Scans the file a record at a time.
bool commentedIn(const RecordFile& file, std::string_view callerName, double k) {
  // Both names are brought to the same form, so neither case nor fill blanks let a caller comment
  // twice.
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
  // An empty line is stored as blanks, so a record has the same size however few lines were typed.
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

// The locks end with the return, so Stored holds only for that moment; storeComment therefore
// makes the same tests again.
CommentOutcome checkComment(const std::filesystem::path& folder, const ShownRecord& shown,
                            std::string_view callerName) {
  LockedAlbum held = lockShownAlbum(folder, shown, DataFile::Comments, commentFileLocation);
  if (!held.number) return CommentOutcome::AlbumGone;
  // The file pointer is not null here, since lockShownAlbum asks for both files with
  // IfMissing::Create.
  if (commentedIn(*held.data.file(DataFile::Comments), callerName, *held.number))
    return CommentOutcome::AlreadyCommented;
  return CommentOutcome::Stored;
}

CommentOutcome storeComment(const std::filesystem::path& folder, const ShownRecord& shown, CommentRecord record) {
  LockedAlbum held = lockShownAlbum(folder, shown, DataFile::Comments, commentFileLocation);
  if (!held.number) return CommentOutcome::AlbumGone;
  RecordFile& file = *held.data.file(DataFile::Comments);
  if (commentedIn(file, record.authorName, *held.number)) return CommentOutcome::AlreadyCommented;
  // Whatever number the caller put in the record is replaced, as the album may have moved since it
  // was shown.
  record.musicRecordNumber = *held.number;
  // The count is taken under the lock that covers the write, so two callers cannot append at the
  // same offset.
  file.write(commentCount(file) * recordSize, encodeCommentRecord(record));
  return CommentOutcome::Stored;
}

void forEachCommentOn(const std::filesystem::path& folder, std::int32_t k,
                      const std::function<void(const CommentRecord&)>& show) {
  // This must come before the file is opened, or the descriptor could belong to a file that a
  // renaming is about to replace.
  settleRenumbering(folder, commentFileLocation);
  std::error_code error;
  // No file means no comments; a reader does not create one.
  if (!std::filesystem::exists(folder / fileName, error)) return;
  const RecordFile file(folder / fileName, commentFileLocation, RecordFile::Mode::ReadOnly);
  // The count is taken once, so comments appended while show runs are left out.
  const std::uint64_t count = commentCount(file);
  for (std::uint64_t i = 0; i < count; ++i) {
    const CommentRecord comment = readComment(file, i);
    if (comment.musicRecordNumber == k) show(comment);
  }
}

}  // namespace vinylorn
