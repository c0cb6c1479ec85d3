/*
 * Turns decoded records into ListedAlbum values and keeps the ten best for each of three rankings.
 * TopListBuilder passes every album to keepBest, which holds a small heap per list, and finish
 * sorts the heaps into display order. Each ranking has one comparison, used for both the heap and
 * the sort, and the two must agree.
 */
#include "publish/top_lists.h"

#include <algorithm>
#include <functional>

#include "core/numbers.h"
#include "core/text.h"

namespace vinylorn::publish {
namespace {

bool newer(const ListedAlbum& a, const ListedAlbum& b) { return a.number > b.number; }

// By the stars the door shows, then by how many callers gave them, so one
// lucky vote does not top an album many rated; then the finer average.
bool betterRated(const ListedAlbum& a, const ListedAlbum& b) {
  if (a.stars != b.stars) return a.stars > b.stars;
  if (a.votes != b.votes) return a.votes > b.votes;
  if (a.average != b.average) return a.average > b.average;
  // Album numbers differ, so ties end here and the result does not depend on the order of adding.
  return a.number < b.number;
}

bool moreCommented(const ListedAlbum& a, const ListedAlbum& b) {
  if (a.comments != b.comments) return a.comments > b.comments;
  return a.number < b.number;
}

// A heap with the worst kept album on top, never longer than listLength.
void keepBest(std::vector<ListedAlbum>& heap, const ListedAlbum& album,
              const std::function<bool(const ListedAlbum&, const ListedAlbum&)>& better) {
  // With better as the heap's ordering, the front is the album that all others beat. When newest
  // holds 1 to 10, the front is 1; album 11 beats it, goes in, and 1 is popped.
  if (heap.size() == listLength && !better(album, heap.front())) return;
  heap.push_back(album);
  std::push_heap(heap.begin(), heap.end(), better);
  if (heap.size() > listLength) {
    std::pop_heap(heap.begin(), heap.end(), better);
    heap.pop_back();
  }
}

std::vector<ListedAlbum> ranked(std::vector<ListedAlbum> heap,
                                const std::function<bool(const ListedAlbum&, const ListedAlbum&)>& better) {
  std::sort(heap.begin(), heap.end(), better);
  return heap;
}

}  // namespace

int starsOf(const MusicRecord& record) {
  // The test for a zero total avoids 0/0 for an album without votes. A total of 9 from 2 votes
  // averages 4.5 and gives 4 stars; 7 from 2 averages 3.5 and also gives 4.
  const double average = record.ratingTotal == 0 ? 0 : record.ratingTotal / record.ratingCount;
  return average > 0 ? roundHalfEven(std::min(average, 5.0)) : 0;
}

ListedAlbum listedAlbum(std::int32_t number, const MusicRecord& record, std::int64_t comments) {
  const double average = record.ratingCount > 0 ? record.ratingTotal / record.ratingCount : 0;
  return {number,
          trimRight(record.title),
          trimRight(record.artist),
          record.releaseYear,
          trimRight(record.genre),
          record.ratingCount,
          average,
          starsOf(record),
          comments};
}

void TopListBuilder::add(const ListedAlbum& album) {
  keepBest(newest_, album, newer);
  // Unrated albums stay out even when the list has room, so it can be shorter than ten or empty.
  if (album.votes > 0) keepBest(topRated_, album, betterRated);
  if (album.comments > 0) keepBest(mostCommented_, album, moreCommented);
}

TopLists TopListBuilder::finish(const Snapshot& snapshot) {
  // The heaps are moved out, so finish ends the builder's use. The totals come from the snapshot,
  // not from the albums added.
  return {snapshot.albums,
          snapshot.comments,
          ranked(std::move(newest_), newer),
          ranked(std::move(topRated_), betterRated),
          ranked(std::move(mostCommented_), moreCommented),
          snapshot.champion};
}

TopLists topListsOf(const Snapshot& snapshot, const CommentIndex& comments) {
  const MusicFile music(snapshot.folder);
  MusicScan scan(music, snapshot.albums);
  TopListBuilder builder;
  for (std::int32_t k = 1; k <= snapshot.albums; ++k)
    builder.add(listedAlbum(k, decodeMusicRecord(scan.record(k)), comments.countOn(k)));
  return builder.finish(snapshot);
}

}  // namespace vinylorn::publish
