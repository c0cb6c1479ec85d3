// "comments.dat": one 438-byte comment record per caller and music record,
// only ever appended.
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

// True when callerName has commented on record number k in the folder's comments.dat.
bool hasCommented(const std::filesystem::path& folder, std::string_view callerName, std::int32_t k);

// Appends the comment unless its author has commented on the same record
// meanwhile: the test and the append hold the file's lock together. False
// for an earlier comment.
bool storeComment(const std::filesystem::path& folder, const CommentRecord& record);

// Each comment on record number k, in the order they were stored.
void forEachCommentOn(const std::filesystem::path& folder, std::int32_t k,
                      const std::function<void(const CommentRecord&)>& show);

}  // namespace vinylorn
