// Music records for the tests of the data files and of the screens above them.
#pragma once

#include <string>

#include "records/music_record.h"

namespace vinylorn::testing {

inline MusicRecord musicRecord(std::string title, std::string artist, std::int16_t year, std::string genre) {
  MusicRecord record;
  record.title = std::move(title);
  record.artist = std::move(artist);
  record.releaseYear = year;
  record.genre = std::move(genre);
  record.runningTime = "40:00";
  return record;
}

}  // namespace vinylorn::testing
