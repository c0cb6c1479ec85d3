// One state of the database, copied out under the door's locks so that
// the pages are made after every lock is let go: callers wait only for a
// copy of the files, never for the rendering.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace vinylorn::publish {

// The publisher cannot do its work (damaged or missing data, a folder it
// cannot write); the message says which and what to do.
struct PublishError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The location code of the publisher's file failures.
inline constexpr int publishFileLocation = 910;

struct Champion {
  std::string name;   // CP437, as stored
  std::string score;  // as stored, trimmed
};

struct Snapshot {
  std::filesystem::path folder;  // holds music.dat and comments.dat (maybe empty)
  std::int32_t albums = 0;
  std::int64_t comments = 0;
  Champion champion;  // empty name when nobody has played
};

// music.dat and comments.dat of the door's folder, locked together in the
// door's order and copied into into (a new, empty folder), then trivia.dat
// under its own lock. A music.dat that is missing, or a file that ends
// inside a record, is a PublishError; a missing comments.dat or trivia.dat
// counts as empty.
Snapshot takeSnapshot(const std::filesystem::path& doorFolder, const std::filesystem::path& into);

}  // namespace vinylorn::publish
