// Where each album's comments are in comments.dat: a record number and a
// position per comment, eight bytes each, sorted by album, so the album
// pages can be made in one pass in record order without holding comments.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/files.h"
#include "records/comments.h"

namespace vinylorn::publish {

struct CommentRef {
  std::int32_t album;
  std::int32_t position;  // 0-based record in comments.dat
  bool operator<(const CommentRef& other) const {
    return album != other.album ? album < other.album : position < other.position;
  }
};

class CommentIndex {
 public:
  // comments.dat in folder; comments that name no album of 1..albums (left
  // by damage) are not shown anywhere.
  CommentIndex(const std::filesystem::path& folder, std::int32_t albums);

  std::int64_t countOn(std::int32_t album) const;
  // The comments on album, in the order they were stored.
  std::vector<CommentRecord> commentsOn(std::int32_t album) const;

 private:
  RecordFile file_;
  std::vector<CommentRef> refs_;
};

}  // namespace vinylorn::publish
