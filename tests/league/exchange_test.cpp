// Three boards through their outbounds: what one board's callers do reaches
// the others by way of the coordinator, and a sysop's change that the league
// does not allow is put back.
#include <gtest/gtest.h>

#include <sstream>

#include "league/packet.h"
#include "testkit/local_changes.h"
#include "testkit/test_league.h"
#include "tests/league/board_view.h"

namespace vinylorn::testing {
namespace {

// B (member 1) sends to A (the coordinator), which forwards to C (member 2).
void carry(const TestLeague& league, int from) {
  // Nothing leaves the sender's outbound until the loop below plays the mailer.
  league.send(from);
  // Two rounds are needed because board 0 comes first in each. With from = 1, round one finds
  // nothing new in A's outbound, then takes B's packet to A, whose toss forwards it; round two
  // carries that forwarded copy from A to C.
  for (int round = 0; round < 2; ++round)
    for (int b = 0; b < league.size(); ++b) {
      for (const auto& [to, bytes] : league.collect(b)) league.deliver(to, bytes);
      // All boards toss after each mail run, also those that got nothing, so what was just
      // delivered is taken before the next outbound is read.
      for (int t = 0; t < league.size(); ++t) league.toss(t);
    }
}

// Looks the album up by title in one folder, so that no test relies on a record number from
// another board. The first match wins. Records count from 1, which leaves 0 free to mean that no
// record has the title.
std::int32_t numberOf(const std::filesystem::path& folder, const std::string& title) {
  MusicFile music(folder);
  for (std::int32_t k = 1; k <= music.recordCount(); ++k)
    if (trimRight(music.readRecord(k).title) == title) return k;
  return 0;
}

TEST(ExchangeTest, ListingsVotesCommentsAndRemovalsReachEveryBoard) {
  TestLeague league(3);
  const auto folder = [&](int b) { return league.board(b).folder; };
  addListing(folder(1), "Blue Train", "Coltrane");
  carry(league, 1);
  ASSERT_NE(numberOf(folder(0), "Blue Train"), 0);
  ASSERT_NE(numberOf(folder(2), "Blue Train"), 0);

  // The two ANNs are different callers, one of board 2 and one of board 0, so both votes must
  // count on all three boards: 2 ratings with a total of 5 + 2 = 7.
  ASSERT_TRUE(castVote(folder(2), numberOf(folder(2), "Blue Train"), "ANN", 5));
  ASSERT_TRUE(addComment(folder(2), numberOf(folder(2), "Blue Train"), "ANN", "A classic"));
  ASSERT_TRUE(castVote(folder(0), numberOf(folder(0), "Blue Train"), "ANN", 2));
  // C's vote and comment need both rounds to reach B by way of A. A's own vote goes out to both
  // members in the first round.
  carry(league, 2);
  carry(league, 0);
  for (int b = 0; b < 3; ++b) {
    SCOPED_TRACE(b);
    const MusicRecord record = MusicFile(folder(b)).readRecord(numberOf(folder(b), "Blue Train"));
    EXPECT_EQ(record.ratingCount, 2);
    EXPECT_EQ(record.ratingTotal, 7);
    EXPECT_EQ(viewOf(folder(b), league.board(b).address), viewOf(folder(0), league.board(0).address));
  }
  std::vector<std::string> authors;
  forEachCommentOn(folder(1), numberOf(folder(1), "Blue Train"),
                   [&](const CommentRecord& comment) { authors.push_back(trimRight(comment.authorName)); });
  // On a board other than the caller's own, the author carries the short address of the home
  // board: board 2 is 21:1/102, hence @1/102.
  EXPECT_EQ(authors, std::vector<std::string>{"ANN @1/102"});

  // C's sysop may not remove B's album: it is put back, with its votes and comment.
  deleteRecord(folder(2), numberOf(folder(2), "Blue Train"), 0);
  // The send itself finds the deletion, reports it as refused and puts the album back; the checks
  // below run with no mail carried and no toss in between.
  const league::SendReport refused = league.send(2);
  ASSERT_EQ(refused.refused.size(), 1u);
  EXPECT_NE(refused.refused[0].find("only its origin board or the coordinator may remove it"), std::string::npos);
  EXPECT_EQ(viewOf(folder(2), league.board(2).address), viewOf(folder(0), league.board(0).address));
  EXPECT_FALSE(castVote(folder(2), numberOf(folder(2), "Blue Train"), "ANN", 1));  // ANN of 1/102 rated it before

  // The same deletion made on board 1, where the album was listed, is allowed and travels, so the
  // title must be gone everywhere.
  deleteRecord(folder(1), numberOf(folder(1), "Blue Train"), 0);
  carry(league, 1);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(numberOf(folder(b), "Blue Train"), 0) << b;
}

TEST(ExchangeTest, AnEditByTheOriginTravelsAndOneByAnotherBoardIsPutBack) {
  TestLeague league(3);
  const auto folder = [&](int b) { return league.board(b).folder; };
  addListing(folder(1), "Kind of Blew", "Davis");
  carry(league, 1);
  editTitle(folder(1), numberOf(folder(1), "Kind of Blew"), "Kind of Blue");
  carry(league, 1);
  for (int b = 0; b < 3; ++b) EXPECT_NE(numberOf(folder(b), "Kind of Blue"), 0) << b;

  // The refused edit is undone by C's own send, without a packet from another board: the old title
  // is back and the new one is gone.
  editTitle(folder(2), numberOf(folder(2), "Kind of Blue"), "Kind of Green");
  EXPECT_EQ(league.send(2).refused.size(), 1u);
  EXPECT_NE(numberOf(folder(2), "Kind of Blue"), 0);
  EXPECT_EQ(numberOf(folder(2), "Kind of Green"), 0);
}

// A packet that has come the number of hops of league.cfg (2) is taken but
// goes no further.
TEST(ExchangeTest, TheCoordinatorForwardsAPacketOnlyUpToTheHopLimit) {
  // The text that leagueText writes to league.cfg names no hop limit, so the limit of 2 tested
  // here is the one that holds without a setting.
  TestLeague league(3);
  const TestBoard& member = league.board(1);
  // The member signs the packet once, and each pass through forwardedPacket, which is given no
  // key, adds a hop. The sequence number also goes into the album id and title, so the second
  // packet is neither a replay nor a repeat of the first album.
  auto packetWithHops = [&](std::uint64_t sequence, int hops) {
    const std::string line =
        league::encodeEvent({.kind = league::EventKind::Album,
                             .album = "21:1/101#" + std::to_string(sequence),
                             .version = 1,
                             .fields = league::albumFields(listing("Hops " + std::to_string(sequence), "M"))});
    std::string bytes =
        league::buildPacket(leagueName, league::addressText(member.address), sequence, {line}, member.keys.secretKey);
    for (int hop = 0; hop < hops; ++hop) bytes = league::forwardedPacket(league::parsePacket(bytes));
    return bytes;
  };
  league.deliver(0, packetWithHops(1, 1));
  const league::TossReport once = league.toss(0);
  EXPECT_EQ(once.packets, 1u);
  // One hop is below the limit of 2, and board 2 is the only board left to forward to, so the
  // count is 1. The packet with two hops is taken just the same but forwarded to nobody.
  EXPECT_EQ(once.forwarded, 1u);
  league.deliver(0, packetWithHops(2, 2));
  const league::TossReport twice = league.toss(0);
  EXPECT_EQ(twice.packets, 1u);
  EXPECT_EQ(twice.forwarded, 0u);
}

TEST(ExchangeTest, ABoardThatLostItsLedgerAfterSendingStopsRatherThanListEverythingAgain) {
  TestLeague league(2);
  addListing(league.board(1).folder, "Once", "Only");
  league.send(1);
  // A new TestLeague board has no league.ldg either, and its first send works. It is the send
  // before this line that turns the missing file into an error.
  std::filesystem::remove(league.board(1).folder / "league.ldg");
  // The inner try checks the message and throws the error again, so that EXPECT_THROW can still
  // check its type.
  EXPECT_THROW(
      try { league.send(1); } catch (const league::LeagueError& error) {
        EXPECT_NE(std::string(error.what()).find("put the ledger back from a backup"), std::string::npos);
        throw;
      },
      league::LeagueError);
  // Tossing must stop as well, not only sending.
  EXPECT_THROW(league.toss(1), league::LeagueError);
}

TEST(ExchangeTest, APacketLostOnTheWayIsMadeUpForBySendingEverything) {
  TestLeague league(2);
  const std::filesystem::path member = league.board(1).folder;
  addListing(member, "Lost", "Member");
  ASSERT_TRUE(castVote(member, 1, "ANN", 3));
  league.send(1);
  league.collect(1);  // the mailer loses it
  addListing(member, "Kept", "Member");
  // This is packet 2. It arrives while packet 1 is lost, so the coordinator knows of the gap: all
  // is complete only up to #0, and 1 is missing.
  league.send(1);
  for (const auto& [to, bytes] : league.collect(1)) league.deliver(to, bytes);
  league.toss(0);
  std::ostringstream gap;
  league::printStatus(league.board(0).membership(), gap);
  EXPECT_NE(gap.str().find("every packet up to #0; missing: 1"), std::string::npos) << gap.str();

  // The last argument asks for a send of everything, not just of changes. It goes out as packet 3
  // and brings the lost album and its vote along.
  league::sendChanges(league.board(1).membership(), "now", true);
  for (const auto& [to, bytes] : league.collect(1)) league.deliver(to, bytes);
  league.toss(0);
  EXPECT_EQ(viewOf(league.board(0).folder, league.board(0).address), viewOf(member, league.board(1).address));
  std::ostringstream healed;
  league::printStatus(league.board(0).membership(), healed);
  // Packet 1 never came, yet the full send closes the gap. The line break in the expected text
  // proves that no list of missing packets follows.
  EXPECT_NE(healed.str().find("every packet up to #3\n"), std::string::npos) << healed.str();
}

TEST(ExchangeTest, ABusyNodeKeepsItsPacketsForTheNextSend) {
  TestLeague league(2);
  addListing(league.board(1).folder, "Waiting", "Busy");
  std::filesystem::create_directories(league.board(1).folder / "outb");
  // The name is the net and node of the receiver in hex: 0001 is net 1 and 0064 is node 100. In
  // such an outbound a .bsy file tells other programs to leave that node's files alone.
  writeFile(league.board(1).folder / "outb" / "00010064.bsy", "binkd\n");
  const league::SendReport busy = league.send(1);
  EXPECT_EQ(busy.busy, std::vector<std::string>{"21:1/100"});
  EXPECT_FALSE(std::filesystem::exists(league.board(1).folder / "outb" / "00010064.flo"));
  std::filesystem::remove(league.board(1).folder / "outb" / "00010064.bsy");
  // Nothing new was listed since the busy send, so the packet named in the flow file below is the
  // one that was kept back.
  EXPECT_TRUE(league.send(1).busy.empty());
  const std::string flow = *readWholeFile(league.board(1).folder / "outb" / "00010064.flo");
  // The caret in a flow file tells the mailer to delete the file once it is sent; the slash after
  // it shows that the path is absolute.
  EXPECT_EQ(flow.rfind("^/", 0), 0u) << flow;
  // The folder is named for the receiver and the packet for its sender in hex: 0015, 0001 and 0065
  // are 21, 1 and 101.
  EXPECT_NE(flow.find("/league.out/21-1-100/00150001006500000001.vlp\n"), std::string::npos) << flow;
}

}  // namespace
}  // namespace vinylorn::testing
