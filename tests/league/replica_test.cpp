// The replica's merge: the same events in any order and any number of
// times give the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "league/league_file.h"
#include "league/replica.h"
#include "testkit/local_changes.h"
#include "testkit/temp_dir.h"

namespace vinylorn::testing {
namespace {

using league::Event;
using league::EventKind;

// A higher version under the same id stands for an edit of the same album.
Event album(const std::string& id, std::uint32_t version, const std::string& title) {
  return {
      .kind = EventKind::Album, .album = id, .version = version, .fields = league::albumFields(listing(title, "A"))};
}
// A caller is known by board and name together, so the same name on two boards gives two votes.
Event vote(const std::string& id, const std::string& board, const std::string& caller, int rating) {
  return {.kind = EventKind::Vote, .album = id, .board = board, .caller = caller, .rating = rating};
}
Event comment(const std::string& id, const std::string& board, const std::string& caller, const std::string& text) {
  return {.kind = EventKind::Comment, .album = id, .board = board, .caller = caller, .lines = {text}};
}
Event removal(const std::string& id, const std::string& board) {
  return {.kind = EventKind::Removal, .album = id, .board = board};
}

// Two replicas count as equal when their digest lines and the number of their held events agree.
// The last line says how many events are held, not which.
std::vector<std::string> stateOf(const league::Replica& replica) {
  std::vector<std::string> lines = league::digestLines(replica);
  lines.push_back(std::to_string(replica.held.size()) + " held");
  return lines;
}

TEST(ReplicaTest, AnyOrderAndAnyRepeatGiveTheSameState) {
  const std::vector<Event> events = {
      album("21:1/200#1", 1, "First"),
      album("21:1/200#1", 2, "First, edited"),
      album("21:1/200#2", 1, "Second"),
      album("21:1/300#1", 1, "Gone"),
      vote("21:1/200#1", "21:1/300", "ANN", 4),
      vote("21:1/200#1", "21:1/300", "ANN", 4),
      vote("21:1/200#1", "21:1/200", "ANN", 2),
      vote("21:1/300#1", "21:1/200", "BOB", 5),
      comment("21:1/200#2", "21:1/300", "ANN", "Fine"),
      comment("21:1/300#1", "21:1/300", "BOB", "Lost"),
      removal("21:1/300#1", "21:1/300"),
      vote("21:1/200#9", "21:1/300", "CY", 3),
  };
  // In this order each album comes before the events about it, so nothing has to be released. Only
  // the vote for #9, whose album never comes, stays held.
  league::Replica inOrder;
  for (const Event& event : events) league::mergeEvent(inOrder, event);
  const std::vector<std::string> expected = stateOf(inOrder);
  // ANN of 21:1/300 votes 4 twice, which counts once, and ANN of 21:1/200 votes 2: two votes with
  // a total of 6.
  EXPECT_EQ(league::votesOf(inOrder, "21:1/200#1").count, 2);
  EXPECT_EQ(league::votesOf(inOrder, "21:1/200#1").total, 6);
  EXPECT_FALSE(league::albumPresent(inOrder, "21:1/300#1"));
  EXPECT_EQ(inOrder.held.size(), 1u);  // the vote for an album not yet here

  std::mt19937 random(7);
  for (int run = 0; run < 200; ++run) {
    std::vector<Event> shuffled = events;
    // Adds the first run % 12 events a second time: none in run 0, eleven in run 11, one in run
    // 13.
    shuffled.insert(shuffled.end(), events.begin(), events.begin() + static_cast<std::ptrdiff_t>(run % events.size()));
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    league::Replica replica;
    for (const Event& event : shuffled) {
      const league::Merged merged = league::mergeEvent(replica, event);
      // A shuffled vote or comment may come before its album and is then held. Once the album is
      // added, the held events are merged again; without this step they would stay held and the
      // state would differ from the expected one.
      if (merged.change == league::Change::Added)
        for (const Event& held : league::releaseHeld(replica, event.album)) league::mergeEvent(replica, held);
    }
    ASSERT_EQ(stateOf(replica), expected) << "run " << run;
  }
}

TEST(ReplicaTest, ARemovalWinsOverVotesAndCommentsBeforeAndAfterIt) {
  league::Replica replica;
  league::mergeEvent(replica, album("21:1/200#1", 1, "A"));
  league::mergeEvent(replica, vote("21:1/200#1", "21:1/300", "ANN", 4));
  EXPECT_EQ(league::mergeEvent(replica, removal("21:1/200#1", "21:1/200")).change, league::Change::Removed);
  EXPECT_EQ(league::mergeEvent(replica, vote("21:1/200#1", "21:1/300", "BOB", 4)).change, league::Change::None);
  EXPECT_EQ(league::mergeEvent(replica, comment("21:1/200#1", "21:1/300", "BOB", "x")).change, league::Change::None);
  // Even a higher version does not bring a removed album back.
  EXPECT_EQ(league::mergeEvent(replica, album("21:1/200#1", 5, "Back?")).change, league::Change::None);
  // The vote of 4 merged before the removal no longer counts either.
  EXPECT_EQ(league::votesOf(replica, "21:1/200#1").count, 0);
}

TEST(ReplicaTest, TheLedgerKeepsEverything) {
  TempDir folder;
  league::Replica replica;
  // This title, the caller's name and the comment below hold high bytes, a percent sign and a bar,
  // which the ledger must give back unchanged.
  league::mergeEvent(replica, album("21:1/200#1", 2, "Caf\x82"));
  league::mergeEvent(replica, vote("21:1/200#1", "21:1/300", "J\x8eRGEN", 4));
  league::mergeEvent(replica, comment("21:1/200#1", "21:1/300", "ANN", "100% | fine"));
  // This album was never seen here; its removal must be remembered all the same. The vote in the
  // next line has no album either and is held.
  league::mergeEvent(replica, removal("21:1/300#4", "21:1/300"));
  league::mergeEvent(replica, vote("21:1/200#2", "21:1/300", "ANN", 1));
  replica.outbox.push_back(vote("21:1/200#1", "21:1/200", "ME", 3));
  // Taking 1, 4 and 7 leaves two gaps, 2-3 and 5-6, which must survive the save.
  replica.origins["21:1/300"].take(1);
  replica.origins["21:1/300"].take(4);
  replica.origins["21:1/300"].take(7);
  replica.links["21:1/100"] = {9, "then"};
  league::saveReplica(replica, folder / "league.ldg");
  const league::Replica loaded = league::loadReplica(folder / "league.ldg");
  EXPECT_EQ(stateOf(loaded), stateOf(replica));
  // The outbox, origins and links are compared on their own, beside the merged state.
  EXPECT_EQ(loaded.outbox, replica.outbox);
  EXPECT_EQ(loaded.origins.at("21:1/300").gaps(), "2-3, 5-6");
  EXPECT_EQ(loaded.links.at("21:1/100").lastSequence, 9u);

  // JSON without its closing brace. Loading must fail, not start over with an empty replica.
  folder.write("league.ldg", "{\"serial\": 1");
  EXPECT_THROW(league::loadReplica(folder / "league.ldg"), league::LeagueError);
}

// A toss's steps append what they merged to the ledger's tail; loading
// merges it again, also when a whole save of the ledger already holds it
// (a save killed before it removed the tail), and an album in the tail
// takes its held votes out of the holding as the step did.
TEST(ReplicaTest, TheTailIsMergedIntoTheLedgerAndATailItHoldsChangesNothing) {
  TempDir folder;
  const std::filesystem::path ledger = folder / "league.ldg";
  league::Replica replica;
  league::mergeEvent(replica, album("21:1/200#1", 1, "Base"));
  // Held when the ledger is saved, since 21:1/200#2 arrives only with the step.
  league::mergeEvent(replica, vote("21:1/200#2", "21:1/300", "ANN", 5));
  league::saveReplica(replica, ledger);
  // The step lists the released vote again after its album. Loading can therefore take it out of
  // the holding and still count it, once, from the tail.
  const std::vector<Event> step = {album("21:1/200#2", 1, "Later"), vote("21:1/200#2", "21:1/300", "ANN", 5),
                                   comment("21:1/200#1", "21:1/300", "BOB", "Fine"), removal("21:1/200#1", "21:1/200")};
  // What releaseHeld returns is not needed here: the only vote held is the next event of the step.
  for (const Event& event : step)
    if (league::mergeEvent(replica, event).change == league::Change::Added) league::releaseHeld(replica, event.album);
  // Only the path of the ledger is given to loadReplica; it finds the tail, league.ldt, beside it.
  folder.write("league.ldt", league::tailLines(step));
  const league::Replica loaded = league::loadReplica(ledger);
  EXPECT_EQ(stateOf(loaded), stateOf(replica));
  EXPECT_TRUE(loaded.held.empty());
  // The vote stood both in the saved holding and in the tail, yet the total is 5, not 10.
  EXPECT_EQ(league::votesOf(loaded, "21:1/200#2").total, 5);

  league::saveReplica(loaded, ledger);
  EXPECT_FALSE(std::filesystem::exists(folder / "league.ldt"));
  // Puts the tail back next to a ledger that already holds it, as a save killed before its last
  // step would leave things. Merging it again must change nothing.
  folder.write("league.ldt", league::tailLines(step));
  EXPECT_EQ(stateOf(league::loadReplica(ledger)), stateOf(replica));
}

}  // namespace
}  // namespace vinylorn::testing
