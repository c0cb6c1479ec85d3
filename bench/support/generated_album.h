// The benchmarks' made-up albums: the k-th of a database whose artists
// repeat every `artists` records, with `songs` songs each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records/music_record.h"

namespace vinylorn::bench {

inline MusicRecord generatedAlbum(int k, int artists, int songs) {
  MusicRecord record;
  record.title = "Generated Album " + std::to_string(k);
  record.artist = "Artist " + std::to_string(k % artists);
  record.releaseYear = static_cast<std::int16_t>(1950 + k % 70);
  record.genre = k % 2 ? "Rock" : "Jazz";
  record.runningTime = "42:00";
  for (int i = 0; i < songs; ++i) record.songs[static_cast<std::size_t>(i)] = "SONG " + std::to_string(i + 1);
  return record;
}

}  // namespace vinylorn::bench
