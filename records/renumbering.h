// A record leaving music.dat: the file rewritten without it, and the votes
// and comments, which name their record by number, kept in step with it.
// Shared by the door's DELETE mode and the sysop's database tool.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "records/data_locks.h"
#include "records/music_record.h"

namespace vinylorn {

// Each record (numbered from 1) of a file: the bytes to write, or nullopt
// to drop it.
using RecordKeeper = std::function<std::optional<std::string>(std::uint64_t, std::string)>;

// Every record but number k.
RecordKeeper allBut(std::uint64_t k);

// A record file, opened and locked by the caller, written anew through a
// Replacement with the records keep gives, any partial record at the end as
// it is, and flushed; nullptr when keep drops and changes nothing.
std::unique_ptr<Replacement> rewrittenCopy(const RecordFile& original, std::size_t recordSize, int location,
                                           const RecordKeeper& keep);
// The same, renamed into place; returns the new file, still locked.
std::optional<LockedFile> rewriteRecords(const RecordFile& original, std::size_t recordSize, int location,
                                         const RecordKeeper& keep);

// A record number as stored in votes and comments, when it is a whole number
// from 1 on that fits 32 bits.
std::optional<std::int64_t> storedRecordNumber(double number);

struct Renumbered {
  std::int64_t removed = 0;  // naming the deleted record
  std::int64_t moved = 0;    // naming a record behind it, now one lower
};

// After record k left music.dat, in the folder's rating.dat (votes) or
// comments.dat under the locks of music.dat and that file: the entries of
// record k are removed and those of the records behind k move down one
// number. Entries that name no record number (storedRecordNumber) stay as
// they are; a missing file stays missing.
Renumbered renumberVotes(const std::filesystem::path& folder, std::int64_t k);
Renumbered renumberComments(const std::filesystem::path& folder, std::int64_t k);

struct Deletion {
  MusicRecord record;          // as it was
  std::int64_t remaining = 0;  // records left
  Renumbered votes;
  Renumbered comments;
};

// Record k removed from music.dat, with the votes and comments renumbered:
// all three files locked first, the three new files written and flushed,
// then renamed into place together (commitTogether), and released only
// after the last rename, so no node votes, comments or appends under old and
// new numbers mixed. nullopt when music.dat has no record k (any more), or
// when goAhead, given record k under the locks before anything is written,
// says no (the sysop's tool keeps its copies of the files there). The
// writes, into other files of the folder, are made in the same step.
using DeletionCheck = std::function<bool(const MusicRecord&)>;
std::optional<Deletion> deleteRecord(const std::filesystem::path& folder, std::int32_t k, int location,
                                     const DeletionCheck& goAhead = {}, const std::vector<FileWrite>& alsoWrite = {});

}  // namespace vinylorn
