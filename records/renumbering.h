// A record leaving music.dat: the file rewritten without it, and the votes
// and comments, which name their record by number, kept in step with it.
// Shared by the door's DELETE mode and the sysop's database tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vinylorn {

// Rewrites a record file, opened and locked by the caller, through a
// Replacement: keep gets each record (numbered from 1) and gives the bytes
// to write or nullopt to drop it. A partial record at the end stays. Returns
// the new file, still locked; when keep drops and changes nothing, the file
// is left as it is and nullopt returned.
std::optional<LockedFile> rewriteRecords(
    RecordFile& original, std::size_t recordSize, int location,
    const std::function<std::optional<std::string>(std::uint64_t, std::string)>& keep);

// A record number as stored in votes and comments, when it is a whole number
// from 1 on that fits 32 bits.
std::optional<std::int64_t> storedRecordNumber(double number);

struct Renumbered {
  std::int64_t removed = 0;  // naming the deleted record
  std::int64_t moved = 0;    // naming a record behind it, now one lower
};

// After record k left music.dat, in the folder's rating.dat (votes) or
// comments.dat under its lock: the entries of record k are removed and those
// of the records behind k move down one number. Entries that name no record
// number (storedRecordNumber) stay as they are; a missing file stays missing.
Renumbered renumberVotes(const std::filesystem::path& folder, std::int64_t k);
Renumbered renumberComments(const std::filesystem::path& folder, std::int64_t k);

}  // namespace vinylorn
