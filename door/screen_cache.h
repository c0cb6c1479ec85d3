// Small screen files kept between redraws: the menu shown after every
// choice is read from the disk once, and again only when its size or its
// time changes. A look at a kept file is one stat.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vinylorn {

class ScreenCache {
 public:
  // Files above this size are read from the disk at every showing.
  static constexpr std::size_t largestKept = 64 * 1024;
  // The oldest kept file goes when one more would pass this count.
  static constexpr std::size_t mostKept = 8;

  // The kept bytes of path when they were read while the file had stamp.
  std::optional<std::string_view> find(const std::filesystem::path& path, const FileStamp& stamp) const;
  // Keeps bytes, read from path while it had stamp, in place of what was
  // kept of it; bytes above largestKept are not kept.
  void keep(const std::filesystem::path& path, const FileStamp& stamp, std::string bytes);

 private:
  struct Kept {
    std::filesystem::path path;
    FileStamp stamp;
    std::string bytes;
  };
  std::deque<Kept> kept_;
};

}  // namespace vinylorn
