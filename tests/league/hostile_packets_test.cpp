// Packets that must not be taken: each goes to the quarantine folder with a
// line in the log that says why, and nothing of it reaches the data files.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <random>

#include "core/little_endian.h"
#include "league/packet.h"
#include "testkit/local_changes.h"
#include "testkit/test_league.h"
#include "tests/league/board_view.h"

namespace vinylorn::testing {
namespace {

using league::Event;
using league::EventKind;

// Gives one encoded album event, version 1, in which only the id and the title vary from case to
// case.
std::string albumLine(const std::string& id, const std::string& title) {
  return league::encodeEvent(
      {.kind = EventKind::Album, .album = id, .version = 1, .fields = league::albumFields(listing(title, "Sender"))});
}

// Builds a packet that is properly signed by the given board under its own address. A case then
// spoils one thing, so the logged reason can be traced to that. The league name is a parameter for
// the case that gets it wrong.
std::string packetOf(const TestBoard& from, std::uint64_t sequence, const std::vector<std::string>& lines,
                     const std::string& name = leagueName) {
  return league::buildPacket(name, league::addressText(from.address), sequence, lines, from.keys.secretKey);
}

// On Linux ru_maxrss is in kilobytes and is the highest use so far in the life of the process. It
// never falls, so a difference of two readings shows only growth beyond the earlier peak.
long peakMemoryKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One way to spoil a packet: write puts the file into the coordinator's inbound, and logged is the
// start of the reason that must follow the file name in league.log.
struct Hostile {
  const char* what;
  std::function<void(const TestLeague&, const TestBoard& outsider, const std::filesystem::path& file)> write;
  const char* logged;
};

TEST(HostilePacketsTest, EachIsQuarantinedWithItsReasonAndNothingIsApplied) {
  const std::vector<Hostile> cases = {
      {"bad signature",
       [](const TestLeague& league, const TestBoard&, const std::filesystem::path& file) {
         std::string bytes = packetOf(league.board(1), 1, {albumLine("21:1/101#1", "Forged")});
         // One flipped bit leaves the length as it was, so the packet still splits into its parts
         // and it is the signature that no longer fits.
         bytes[bytes.size() - 5] ^= 1;
         writeFile(file, bytes);
       },
       "bad signature: not signed by 21:1/101"},
      {"off the roster",
       [](const TestLeague&, const TestBoard& outsider, const std::filesystem::path& file) {
         // The signature fits the outsider's own key; what is wrong is that the roster has no such
         // board.
         writeFile(file, packetOf(outsider, 1, {albumLine("21:1/999#1", "Stranger")}));
       },
       "from 21:1/999, which is not on the roster"},
      {"another league",
       [](const TestLeague& league, const TestBoard&, const std::filesystem::path& file) {
         writeFile(file, packetOf(league.board(1), 1, {albumLine("21:1/101#1", "Elsewhere")}, "Other League"));
       },
       "of another league, \"Other League\""},
      {"truncated",
       [](const TestLeague& league, const TestBoard&, const std::filesystem::path& file) {
         const std::string bytes = packetOf(league.board(1), 1, {albumLine("21:1/101#1", "Cut")});
         writeFile(file, bytes.substr(0, bytes.size() - 10));
       },
       "truncated: the events end early"},
      {"random bytes",
       [](const TestLeague&, const TestBoard&, const std::filesystem::path& file) {
         // The fixed seed gives the same 4096 bytes on each run, so a failure can be repeated.
         std::mt19937 random(5);
         std::string bytes(4096, '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         writeFile(file, bytes);
       },
       "not a league packet"},
      {"100 MB",
       [](const TestLeague& league, const TestBoard&, const std::filesystem::path& file) {
         std::string header =
             packetOf(league.board(1), 1, {albumLine("21:1/101#1", "Huge")}).substr(0, league::packetHeaderSize);
         // Overwrites the four bytes at offset 72, the size of the events, with 100 * 1048576 =
         // 104857600, the number the log must name.
         le::putBytes(header, 72, 100u << 20, 4);
         writeFile(file, header);
         // Stretches the file to the size its header claims, so that it is refused as too large
         // and not as truncated. The test itself never holds the 100 MB in memory.
         std::filesystem::resize_file(file, league::packetHeaderSize + (100u << 20));
       },
       "too large: 104857600 bytes of events"},
      {"a removal of another board's album",
       [](const TestLeague& league, const TestBoard&, const std::filesystem::path& file) {
         // Member 2 signs truthfully and names itself as the remover, so signature and roster are
         // in order. It is the event that is not allowed, since the album's id belongs to
         // 21:1/101.
         writeFile(
             file,
             packetOf(league.board(2), 1,
                      {league::encodeEvent({.kind = EventKind::Removal, .album = "21:1/101#1", .board = "21:1/102"})}));
       },
       "an event that 21:1/102 may not send: R|21:1/101#1|21:1/102"},
      {"a line that is no event",
       [](const TestLeague& league, const TestBoard&, const std::filesystem::path& file) {
         // The first event is good and the second has a rating of 9. The packet is refused as a
         // whole, so the good album must not show up either. Events are counted from 1 in the log.
         writeFile(file,
                   packetOf(league.board(1), 1, {albumLine("21:1/101#1", "Fine"), "V|21:1/101#1|21:1/101|ANN|9"}));
       },
       "event 2 is no event"},
  };
  for (const Hostile& hostile : cases) {
    SCOPED_TRACE(hostile.what);
    // A new league for each case gives an empty log and quarantine, and lets each packet use
    // sequence 1 without being a replay.
    TestLeague league(3);
    // Only the address and the keys of the outsider are used; it is not among the boards whose
    // keys went into the roster.
    const TestBoard outsider{league.root() / "outsider", {21, 1, 999, 0}, league::makeKeyPair()};
    // With an album already there, the comparison of views would show a loss as well as an
    // addition.
    addListing(league.board(0).folder, "Own", "Coordinator");
    const BoardView before = viewOf(league.board(0).folder, league.board(0).address);
    const long memoryBefore = peakMemoryKb();
    hostile.write(league, outsider, league.board(0).folder / "inbound" / "hostile.vlp");

    const league::TossReport report = league.toss(0);
    // The limit is 40 MB in kilobytes. Reading the 100 MB packet whole before judging its size
    // would go past it.
    EXPECT_LT(peakMemoryKb() - memoryBefore, 40 * 1024);
    EXPECT_EQ(report.packets, 0u);
    ASSERT_EQ(report.quarantined.size(), 1u);
    EXPECT_EQ(viewOf(league.board(0).folder, league.board(0).address), before);
    EXPECT_FALSE(std::filesystem::exists(league.board(0).folder / "inbound" / "hostile.vlp"));
    EXPECT_TRUE(std::filesystem::exists(league.board(0).folder / "league.bad" / "hostile.vlp"));
    const std::string log = *readWholeFile(league.board(0).folder / "league.log");
    EXPECT_NE(log.find("quarantined hostile.vlp: " + std::string(hostile.logged)), std::string::npos) << log;
  }
}

TEST(HostilePacketsTest, APacketTakenBeforeIsAReplayAndAGapIsNamed) {
  TestLeague league(2);
  const std::string first = packetOf(league.board(1), 1, {albumLine("21:1/101#1", "One")});
  // Packet 2 is never made. Both others are taken at once, so a gap is noted but does not hold up
  // what comes after it.
  const std::string third = packetOf(league.board(1), 3, {albumLine("21:1/101#2", "Three")});
  league.deliver(0, first);
  league.deliver(0, third);
  EXPECT_EQ(league.toss(0).packets, 2u);
  // The same bytes arrive under a new file name, p3.vlp, so the replay is known by origin and
  // sequence number, not by name.
  league.deliver(0, first);
  const league::TossReport again = league.toss(0);
  ASSERT_EQ(again.quarantined.size(), 1u);
  EXPECT_NE(again.quarantined[0].find("replay: packet 1 of 21:1/101 was taken before"), std::string::npos);
  EXPECT_EQ(recordCount(league.board(0).folder), 2);

  std::ostringstream status;
  league::printStatus(league.board(0).membership(), status);
  // Packets 1 and 3 were taken, so the unbroken run ends at 1 and 2 is named as missing.
  EXPECT_NE(status.str().find("every packet up to #1; missing: 2 (its sysop's net send --all makes up for them)"),
            std::string::npos)
      << status.str();
  EXPECT_NE(status.str().find("1 packets in quarantine"), std::string::npos) << status.str();
  EXPECT_NE(status.str().find("\n  p3.vlp\n"), std::string::npos) << status.str();
}

}  // namespace
}  // namespace vinylorn::testing
