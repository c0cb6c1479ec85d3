// The lists the front page and the bulletins show, gathered in one pass
// over the albums with a bounded heap per list, so their cost in memory
// does not grow with the database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "publish/comment_index.h"
#include "publish/snapshot.h"
#include "records/music_record.h"

namespace vinylorn::publish {

inline constexpr std::size_t listLength = 10;

// An album as a list shows it.
struct ListedAlbum {
  std::int32_t number = 0;
  std::string title;  // CP437, fill blanks removed
  std::string artist;
  std::int16_t year = 0;
  std::string genre;
  double votes = 0;
  double average = 0;
  int stars = 0;
  std::int64_t comments = 0;
};

// The door's stars: the average rating made whole (half to even), at most
// five; none without votes.
int starsOf(const MusicRecord& record);
ListedAlbum listedAlbum(std::int32_t number, const MusicRecord& record, std::int64_t comments);

struct TopLists {
  std::int32_t albums = 0;
  std::int64_t comments = 0;
  std::vector<ListedAlbum> newest;         // the last listed first
  std::vector<ListedAlbum> topRated;       // most stars, then most votes, higher average, lower number
  std::vector<ListedAlbum> mostCommented;  // most comments, then lower number
  Champion champion;
};

// Takes the albums in any order and keeps the best of each list.
class TopListBuilder {
 public:
  void add(const ListedAlbum& album);
  TopLists finish(const Snapshot& snapshot);

 private:
  std::vector<ListedAlbum> newest_, topRated_, mostCommented_;
};

// The lists of the whole snapshot, read in one scan.
TopLists topListsOf(const Snapshot& snapshot, const CommentIndex& comments);

}  // namespace vinylorn::publish
