// Votes and comments follow their records when a record is deleted.
#pragma once

#include <cstdint>
#include <filesystem>

namespace vinylorn::dbtool {

struct Renumbered {
  std::int64_t removed = 0;  // naming the deleted record
  std::int64_t moved = 0;    // naming a record behind it, now one lower
};

// In the folder's rating.dat (votes) or comments.dat: entries of record k are
// removed and those of records behind k move down one number. The file is
// replaced whole under its lock; a missing file is left missing. Bytes that
// are no whole entry or name no whole number are kept as they are.
Renumbered renumberVotes(const std::filesystem::path& folder, std::int64_t k);
Renumbered renumberComments(const std::filesystem::path& folder, std::int64_t k);

}  // namespace vinylorn::dbtool
