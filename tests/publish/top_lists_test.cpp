/*
 * Checks which albums a builder puts in its rated, newest and commented lists, and in what order.
 * album() makes an entry from a number, a vote count and a vote total; a test feeds entries to one
 * builder, calls finish, then compares the lists mostly by number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "publish/top_lists.h"

namespace vinylorn::publish {
namespace {

ListedAlbum album(std::int32_t number, double votes, double total, std::int64_t comments = 0) {
  MusicRecord record;
  record.title = "Album " + std::to_string(number);
  record.ratingCount = votes;
  record.ratingTotal = total;
  return listedAlbum(number, record, comments);
}

std::vector<std::int32_t> numbers(const std::vector<ListedAlbum>& albums) {
  std::vector<std::int32_t> found;
  for (const ListedAlbum& a : albums) found.push_back(a.number);
  return found;
}

TEST(TopLists, RatedByTheDoorsStarsThenVotesThenAverage) {
  TopListBuilder builder;
  builder.add(album(1, 1, 5));    // 5 stars, one vote
  builder.add(album(2, 10, 46));  // 4.6: 5 stars, ten votes
  builder.add(album(3, 2, 9));    // 4.5 rounds to even: 4 stars
  builder.add(album(4, 2, 7));    // 3.5: 4 stars
  builder.add(album(5, 0, 0));    // unrated: not listed
  builder.add(album(6, 1, 5));    // as album 1, a higher number
  const TopLists lists = builder.finish({});
  // Albums 1 and 6 tie on stars, votes and average, so the lower number leads; 3 and 4 tie on
  // stars and votes, so 4.5 beats 3.5.
  EXPECT_EQ(numbers(lists.topRated), (std::vector<std::int32_t>{2, 1, 6, 3, 4}));
  EXPECT_EQ(lists.topRated[3].stars, 4);
}

TEST(TopLists, EachListKeepsOnlyItsBestTen) {
  TopListBuilder builder;
  // Multiples of five get no votes and the rest average exactly 3, so the vote count k % 5 decides
  // the rated order.
  for (std::int32_t k = 1; k <= 25; ++k) builder.add(album(k, k % 5, (k % 5) * 3.0, k % 7));
  const TopLists lists = builder.finish({});
  EXPECT_EQ(numbers(lists.newest), (std::vector<std::int32_t>{25, 24, 23, 22, 21, 20, 19, 18, 17, 16}));
  ASSERT_EQ(lists.topRated.size(), listLength);
  EXPECT_EQ(numbers(lists.topRated).front(), 4);  // 3 stars from four votes, the lowest number
  ASSERT_EQ(lists.mostCommented.size(), listLength);
  EXPECT_EQ(numbers(lists.mostCommented), (std::vector<std::int32_t>{6, 13, 20, 5, 12, 19, 4, 11, 18, 25}));
}

}  // namespace
}  // namespace vinylorn::publish
