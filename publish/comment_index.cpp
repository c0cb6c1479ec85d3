/*
 * Reads the comment file once to note which album each comment belongs to, then answers counts
 * from memory and fetches the comments themselves from disk on demand. Both lookups are binary
 * searches that rely on the sort at the end of the constructor.
 */
#include "publish/comment_index.h"

#include <algorithm>
#include <cmath>

#include "publish/snapshot.h"

namespace vinylorn::publish {
namespace {

constexpr std::size_t blockComments = 256;

// NaN, 0, 2.5 and numbers above albums are all refused, so the later cast to a 32-bit integer
// loses nothing.
bool namesAlbum(double number, std::int32_t albums) {
  return std::isfinite(number) && number >= 1 && number <= albums && number == std::floor(number);
}

}  // namespace

CommentIndex::CommentIndex(const std::filesystem::path& folder, std::int32_t albums)
    : file_(folder / comments::fileName, publishFileLocation, RecordFile::Mode::ReadOnly) {
  const std::uint64_t count = file_.length() / comments::recordSize;
  std::string block;
  for (std::uint64_t first = 0; first < count; first += blockComments) {
    file_.readInto(first * comments::recordSize, blockComments * comments::recordSize, block);
    // The block's own size sets the limit, so a shorter last block works and a partial record is
    // not decoded.
    for (std::size_t i = 0; (i + 1) * comments::recordSize <= block.size(); ++i) {
      const CommentRecord comment =
          decodeCommentRecord(std::string_view(block).substr(i * comments::recordSize, comments::recordSize));
      if (namesAlbum(comment.musicRecordNumber, albums))
        refs_.push_back({static_cast<std::int32_t>(comment.musicRecordNumber), static_cast<std::int32_t>(first + i)});
    }
  }
  std::sort(refs_.begin(), refs_.end());
}

std::int64_t CommentIndex::countOn(std::int32_t album) const {
  // Comparing by album alone makes all positions of one album equal, so the range spans every
  // comment on it.
  const auto range = std::equal_range(refs_.begin(), refs_.end(), CommentRef{album, 0},
                                      [](const CommentRef& a, const CommentRef& b) { return a.album < b.album; });
  return range.second - range.first;
}

std::vector<CommentRecord> CommentIndex::commentsOn(std::int32_t album) const {
  // Positions start at 0, so this finds the album's first reference or, when it has none, a later
  // album's or the end.
  const auto first = std::lower_bound(refs_.begin(), refs_.end(), CommentRef{album, 0});
  std::vector<CommentRecord> found;
  if (first == refs_.end() || first->album != album) return found;
  for (auto ref = first; ref != refs_.end() && ref->album == album; ++ref)
    found.push_back(decodeCommentRecord(
        file_.read(static_cast<std::uint64_t>(ref->position) * comments::recordSize, comments::recordSize)));
  return found;
}

}  // namespace vinylorn::publish
