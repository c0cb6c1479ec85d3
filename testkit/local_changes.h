// What a board's callers and sysop do to its data files, through the same
// operations the door and vinylorn-db use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "records/comments.h"
#include "records/data_locks.h"
#include "records/music_record.h"
#include "records/ratings.h"
#include "records/renumbering.h"

namespace vinylorn::testing {

inline MusicRecord listing(const std::string& title, const std::string& artist) {
  MusicRecord record;
  record.title = title;
  record.artist = artist;
  record.releaseYear = 1977;
  record.genre = "Rock";
  record.runningTime = "41:10";
  record.performers[0] = "ONE PLAYER";
  record.songs[0] = "FIRST SONG";
  return record;
}

// Opens music.dat anew on each call and holds no MusicFile afterwards, so two calls in a row act
// like two separate sessions on the same folder. The return value is whatever appendRecord reports
// for the new listing.
inline std::int32_t addListing(const std::filesystem::path& folder, const std::string& title,
                               const std::string& artist) {
  MusicFile music(folder);
  return music.appendRecord(listing(title, artist));
}

// Identity and record come from the same open MusicFile, so they belong together. storeVote and
// storeComment take this pair with k as the listing the caller had in front of them.
inline ShownRecord shownRecord(const std::filesystem::path& folder, std::int32_t k) {
  MusicFile music(folder);
  return {music.identity(), k, music.readRecord(k)};
}

// True only for VoteOutcome::Stored; every other outcome comes back as one plain false.
inline bool castVote(const std::filesystem::path& folder, std::int32_t k, const std::string& caller, int rating) {
  return storeVote(folder, shownRecord(folder, k), caller, rating).outcome == VoteOutcome::Stored;
}

inline bool addComment(const std::filesystem::path& folder, std::int32_t k, const std::string& caller,
                       const std::string& text) {
  CommentRecord comment;
  comment.authorName = caller;
  comment.lines[0] = text;
  return storeComment(folder, shownRecord(folder, k), comment) == CommentOutcome::Stored;
}

// As vinylorn-db edit does: music.dat replaced with record k's new title.
inline void editTitle(const std::filesystem::path& folder, std::int32_t k, const std::string& title) {
  LockedData data(folder, {{DataFile::Music, IfMissing::Skip}}, 0);
  RecordFile& music = *data.file(DataFile::Music);
  // The record is read through the file that data holds, so the title is changed on the same
  // music.dat that is rewritten below.
  MusicRecord record = readMusicRecord(music, k);
  record.title = title;
  // The callback returns the bytes to write for record i: the edited record where i equals k, the
  // old bytes unchanged elsewhere. Only when a rewritten file comes back is it handed to data, by
  // move, as the new music.dat.
  if (std::optional<LockedFile> replaced = rewriteRecords(
          music, music::recordSize, 0, [&](std::uint64_t i, std::string bytes) -> std::optional<std::string> {
            return i == static_cast<std::uint64_t>(k) ? encodeMusicRecord(record) : bytes;
          }))
    data.replaced(DataFile::Music, std::move(*replaced));
}

inline std::int32_t recordCount(const std::filesystem::path& folder) { return MusicFile(folder).recordCount(); }

}  // namespace vinylorn::testing
