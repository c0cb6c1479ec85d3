// vinylorn-db publish: the database as a static web site and as bulletins
// for the board, made from one copy of the data files taken under the
// door's locks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vinylorn::publish {

struct SiteOptions {
  // Pages whose bytes are the same as in the version before are kept as
  // they are (linked, not written again).
  bool incremental = false;
};

struct SiteResult {
  std::int32_t albums = 0;
  std::int64_t kept = 0;
  // Pages written anew; the others are links to the same file in the
  // version before (see PageWriter).
  std::int64_t written = 0;
};

// The site of the door folder's database, swapped in as a whole at dir
// (see SiteFolder); on any failure dir stays as it was.
SiteResult publishSite(const std::filesystem::path& doorFolder, const std::filesystem::path& dir,
                       const SiteOptions& options);

struct BulletinResult {
  std::vector<std::string> written;  // file names in the bulletin folder
};

// Each template NAME.tpl of templates rendered into dir/NAME, each file
// replaced whole. dir is made when missing.
BulletinResult publishBulletins(const std::filesystem::path& doorFolder, const std::filesystem::path& templates,
                                const std::filesystem::path& dir);

}  // namespace vinylorn::publish
