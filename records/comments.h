// "comments.dat": one 438-byte comment record per caller and music record,
// appended by the door.
//
//   offset  width  field
//        0     30  authorName          upper case, blank-filled CP437
//       30      8  musicRecordNumber   IEEE double little-endian
//       38   5x80  lines               as typed, blank-filled
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "records/music_record.h"

namespace vinylorn {

struct CommentRecord {
  std::string authorName;  // 30
  double musicRecordNumber = 0;
  std::array<std::string, 5> lines;  // 80 each
};

namespace comments {
inline constexpr std::size_t recordSize = 438;
inline constexpr std::size_t authorNameOffset = 0, authorNameWidth = 30;
inline constexpr std::size_t musicRecordNumberOffset = 30;
inline constexpr std::size_t linesOffset = 38, lineWidth = 80;
inline constexpr const char* fileName = "comments.dat";
}  // namespace comments

std::string encodeCommentRecord(const CommentRecord& record);
// bytes must hold comments::recordSize bytes.
CommentRecord decodeCommentRecord(std::string_view bytes);

enum class CommentOutcome { Stored, AlreadyCommented, AlbumGone };

// Whether callerName may comment on the shown album, under the locks of
// music.dat and comments.dat: not when the album is gone (currentNumberOf)
// or has the caller's comment. Stored means it may.
CommentOutcome checkComment(const std::filesystem::path& folder, const ShownRecord& shown, std::string_view callerName);

// Appends the comment, numbered for the shown album wherever it is now,
// unless the album is gone or its author has commented on it meanwhile: the
// tests and the append hold the locks of music.dat and comments.dat together.
CommentOutcome storeComment(const std::filesystem::path& folder, const ShownRecord& shown, CommentRecord record);

// Each comment on record number k, in the order they were stored.
void forEachCommentOn(const std::filesystem::path& folder, std::int32_t k,
                      const std::function<void(const CommentRecord&)>& show);

}  // namespace vinylorn
