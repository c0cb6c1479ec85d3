// Where a published site lives: DIR is a symbolic link to a folder
// ".DIR.N" beside it that holds one whole version of the site. A new
// version is written into ".DIR.N+1" and the link is swapped for one that
// names it with rename(2), which replaces a link in one step: a web server
// that follows DIR finds either the old site or the new one, never a mix.
// The version before stays until the next run, for requests that were
// being answered when the link changed; older ones are removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vinylorn::publish {

class SiteFolder {
 public:
  // Takes the publisher's lock beside dir (one publisher at a time) and
  // makes the empty folder of the next version. dir must be missing or
  // the link an earlier run made; anything else is a PublishError and
  // nothing is changed.
  explicit SiteFolder(const std::filesystem::path& dir);
  SiteFolder(const SiteFolder&) = delete;
  SiteFolder& operator=(const SiteFolder&) = delete;
  // A version never swapped in is removed.
  ~SiteFolder();

  const std::filesystem::path& next() const { return next_; }
  // The version dir names now, if any.
  const std::optional<std::filesystem::path>& current() const { return current_; }
  // A scratch folder beside dir for the copy of the data, made empty.
  std::filesystem::path scratch() const;

  // Points dir at the next version and removes the versions before the
  // one it replaced.
  void swapIn();

 private:
  std::filesystem::path dir_;
  std::filesystem::path parent_;
  std::string name_;
  std::optional<LockedFile> lock_;
  std::optional<std::filesystem::path> current_;
  std::filesystem::path next_;
  std::uint64_t nextNumber_ = 1;
  bool swapped_ = false;
};

// The pages of one new version, each written whole. With a previous version
// to compare with, a page whose bytes are the same as there is linked to
// the old file instead of written again.
class PageWriter {
 public:
  PageWriter(std::filesystem::path folder, std::optional<std::filesystem::path> previous);
  void write(const std::string& page, std::string_view content);
  // A page written by the caller to pathOf(page) (one too big to hold),
  // then kept as the old one when it turned out the same.
  std::filesystem::path pathOf(const std::string& page);
  void written(const std::string& page);

  std::int64_t keptCount() const { return kept_; }
  std::int64_t writtenCount() const { return written_; }

 private:
  bool keepOld(const std::string& page, std::string_view content);
  std::filesystem::path folder_;
  std::optional<std::filesystem::path> previous_;
  std::int64_t kept_ = 0;
  std::int64_t written_ = 0;
};

}  // namespace vinylorn::publish
