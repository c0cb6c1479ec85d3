// net toss of one packet of 100,000 events (20,000 listings, each with four
// votes) into an empty folder, as a ratio to appending the same records to
// music.dat and rating.dat directly, a record a write, in the same run.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "league/exchange.h"
#include "league/packet.h"
#include "records/music_record.h"
#include "records/ratings.h"
#include "testkit/local_changes.h"
#include "testkit/test_league.h"

namespace vinylorn {
namespace {

using Seconds = std::chrono::duration<double>;
constexpr int albums = 20000;
constexpr int votesPerAlbum = 4;

struct Workload {
  std::vector<MusicRecord> records;  // with their votes' totals
  std::vector<RatingRecord> votes;
  std::vector<std::string> eventLines;
};

// Titles are unique, while artists repeat every 977 albums: 1 and 978 both get Artist 1.
MusicRecord listing(int a) {
  return testing::listing("Album " + std::to_string(a), "Artist " + std::to_string(a % 977));
}

Workload makeWorkload() {
  Workload work;
  for (int a = 1; a <= albums; ++a) {
    MusicRecord record = listing(a);
    const std::string id = "21:1/100#" + std::to_string(a);
    // The listing is encoded before the votes below are counted into record, and ahead of their
    // events, so each vote names an album already in the packet.
    work.eventLines.push_back(league::encodeEvent(
        {.kind = league::EventKind::Album, .album = id, .version = 1, .fields = league::albumFields(record)}));
    for (int v = 0; v < votesPerAlbum; ++v) {
      const std::string caller = "CALLER " + std::to_string(v);
      work.eventLines.push_back(league::encodeEvent(
          {.kind = league::EventKind::Vote, .album = id, .board = "21:1/100", .caller = caller, .rating = 1 + v}));
      work.votes.push_back({caller, static_cast<double>(a)});
      record.ratingCount += 1;
      record.ratingTotal += 1 + v;
    }
    // Pushed after the loop so that it carries the totals: ratings 1 to 4 raise the count by 4 and
    // the total by 10.
    work.records.push_back(record);
  }
  return work;
}

double appendDirectly(const Workload& work, const std::filesystem::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  RecordFile music(folder / music::fileName, 0);
  for (std::size_t k = 0; k < work.records.size(); ++k)
    music.write(k * music::recordSize, encodeMusicRecord(work.records[k]));
  RecordFile ratings(folder / rating::fileName, 0);
  for (std::size_t k = 0; k < work.votes.size(); ++k)
    ratings.write(k * rating::recordSize, encodeRatingRecord(work.votes[k]));
  // Inside the timed span, as is opening the files, so the baseline includes the syncs and not
  // just the writes.
  music.sync();
  ratings.sync();
  return Seconds(std::chrono::steady_clock::now() - start).count();
}

// Board 0 signs the packet with its secret key and board 1 tosses it. Building and delivering come
// before the clock starts, so only toss(1) is timed.
double tossPacket(const Workload& work, const testing::TestLeague& league) {
  const testing::TestBoard& from = league.board(0);
  const std::string bytes = league::buildPacket(testing::leagueName, league::addressText(from.address), 1,
                                                work.eventLines, from.keys.secretKey);
  league.deliver(1, bytes);
  const auto start = std::chrono::steady_clock::now();
  const league::TossReport report = league.toss(1);
  const double seconds = Seconds(std::chrono::steady_clock::now() - start).count();
  // A mismatch is just reported on stderr; the time is still returned and goes into the ratio.
  if (report.events != work.eventLines.size()) std::fprintf(stderr, "only %zu events taken\n", report.events);
  std::printf("packet: %zu events, %.1f MB\n", work.eventLines.size(), static_cast<double>(bytes.size()) / 1e6);
  return seconds;
}

}  // namespace
}  // namespace vinylorn

int main() {
  using namespace vinylorn;
  const Workload work = makeWorkload();
  testing::TempDir plain;
  const double direct = appendDirectly(work, plain.path());
  testing::TestLeague league(2);
  const double tossed = tossPacket(work, league);
  std::printf("appending %d music and %d rating records directly: %.3f s\n", albums, albums * votesPerAlbum, direct);
  std::printf("net toss of the packet: %.3f s = %.1fx appending them directly\n", tossed, tossed / direct);
  return 0;
}
