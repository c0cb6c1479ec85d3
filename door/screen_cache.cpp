#include "door/screen_cache.h"

#include <algorithm>

namespace vinylorn {

std::optional<std::string_view> ScreenCache::find(const std::filesystem::path& path, const FileStamp& stamp) const {
  for (const Kept& kept : kept_) {
    if (kept.path == path && kept.stamp == stamp) return std::string_view(kept.bytes);
  }
  return std::nullopt;
}

void ScreenCache::keep(const std::filesystem::path& path, const FileStamp& stamp, std::string bytes) {
  std::erase_if(kept_, [&](const Kept& kept) { return kept.path == path; });
  if (bytes.size() > largestKept) return;
  if (kept_.size() == mostKept) kept_.pop_front();
  kept_.push_back({path, stamp, std::move(bytes)});
}

}  // namespace vinylorn
