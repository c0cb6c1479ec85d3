// vinylorn-db net: nothing without a league file, clear messages for a
// league set up wrong, and the digests boards compare.
#include <gtest/gtest.h>

#include <fstream>

#include "testkit/local_changes.h"
#include "testkit/test_league.h"
#include "tests/dbtool/tool_run.h"

namespace vinylorn::testing {
namespace {

// Runs the net verbs, and check, in the folders of a test league's boards and looks at the
// statuses, messages and files. News travels in fixed steps: one board sends, its bytes are
// collected and delivered to the board they are addressed to, and that board tosses them, after
// which its own files hold the change. Board 0 is the coordinator and board 1 a member, 21:1/101.
// For the case without a league, the folder's file names are compared before and after, sorted
// because a directory is listed in no particular order.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NetVerbsTest, WithoutALeagueFileNothingIsTouched) {
  TempDir folder;
  folder.write(music::fileName, encodeMusicRecord(listing("Alone", "Here")));
  const std::vector<std::string> before = namesIn(folder.path());
  for (const char* verb : {"send", "toss", "status", "digest"}) {
    const ToolResult result = runDb(folder.path(), {"net", verb});
    EXPECT_EQ(result.status, dbtool::exitFailure) << verb;
    EXPECT_NE(result.err.find("no league.cfg in " + folder.path().string() + ": this board is in no league"),
              std::string::npos)
        << result.err;
  }
  // Only the names are compared: none of the four verbs may leave a new file behind or remove one.
  EXPECT_EQ(namesIn(folder.path()), before);
  // This is a wrong command line, so it gets the usage status even though the folder has no league
  // file either.
  EXPECT_EQ(runDb(folder.path(), {"net", "resend"}).status, dbtool::exitUsage);
}

// Every case spoils one thing in a newly made league of three boards, so no damage carries over to
// the next case, and the message has to name that one thing.
TEST(NetVerbsTest, ALeagueSetUpWrongIsNamed) {
  struct Case {
    const char* what;
    std::function<void(const TestLeague&)> spoil;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"a role that is none",
       [](const TestLeague& league) {
         std::string text = *readWholeFile(league.board(1).folder / "league.cfg");
         // 13 is the length of "role = member". If the text were not there, replace would throw at
         // npos, so a case cannot pass on a file it failed to spoil.
         text.replace(text.find("role = member"), 13, "role = boss");
         writeFile(league.board(1).folder / "league.cfg", text);
       },
       "league.cfg line 3: \"boss\" is neither member nor coordinator"},
      {"no roster", [](const TestLeague& league) { std::filesystem::remove(league.board(1).folder / "league.roster"); },
       "no roster"},
      {"a roster changed after signing",
       [](const TestLeague& league) {
         std::string text = *readWholeFile(league.board(1).folder / "league.roster");
         // The new text is as long as the old and the roster still reads well; only the signature,
         // made over the old text, no longer fits.
         text.replace(text.find("Board 1/101"), 11, "Board 1/666");
         writeFile(league.board(1).folder / "league.roster", text);
       },
       "roster: the signature is not the coordinator's"},
      {"another board's key",
       [](const TestLeague& league) {
         // Board 2's key is a proper one, but the roster lists a different public key for board 1.
         // The copy needs overwrite_existing because board 1 already has a league.key, which
         // copy_file would otherwise refuse to replace.
         std::filesystem::copy_file(league.board(2).folder / "league.key", league.board(1).folder / "league.key",
                                    std::filesystem::copy_options::overwrite_existing);
       },
       "the roster has another public key for 21:1/101 than league.key's"},
  };
  for (const Case& spoilt : cases) {
    SCOPED_TRACE(spoilt.what);
    TestLeague league(3);
    spoilt.spoil(league);
    const ToolResult result = runDb(league.board(1).folder, {"net", "send"});
    EXPECT_EQ(result.status, dbtool::exitFailure);
    EXPECT_NE(result.err.find(spoilt.message), std::string::npos) << result.err;
  }
}

TEST(NetVerbsTest, KeysAreKeptAndOnlyTheCoordinatorSignsTheRoster) {
  TestLeague league(2);
  // The test league has already given board 1 its key, so a second keygen must fail rather than
  // replace it.
  const ToolResult again = runDb(league.board(1).folder, {"net", "keygen"});
  EXPECT_EQ(again.status, dbtool::exitFailure);
  EXPECT_NE(again.err.find("exists: a board keeps its key"), std::string::npos);
  // The lines list both of the league's boards, so what stands in the way of signing is that board
  // 1 is only a member.
  writeFile(league.board(1).folder / "roster.txt", rosterLines({league.board(0), league.board(1)}));
  const ToolResult member =
      runDb(league.board(1).folder, {"net", "roster", "sign", (league.board(1).folder / "roster.txt").string()});
  EXPECT_EQ(member.status, dbtool::exitFailure);
  EXPECT_NE(member.err.find("only the coordinator signs the roster"), std::string::npos);
}

TEST(NetVerbsTest, DigestsAgreeOnceBoardsHoldTheSameAndDifferBefore) {
  TestLeague league(2);
  addListing(league.board(1).folder, "Shared", "Member");
  league.send(1);
  const ToolResult theirs = runDb(league.board(1).folder, {"net", "digest"});
  // The member's digest is saved once and used for both checks, so the change from differs to
  // agrees can only come from the coordinator's side.
  writeFile(league.root() / "theirs.txt", theirs.out);
  const ToolResult before = runDb(league.board(0).folder, {"net", "check", (league.root() / "theirs.txt").string()});
  EXPECT_EQ(before.status, dbtool::exitDamage);
  EXPECT_EQ(before.out, "21:1/101: differs\n");
  // Until this delivery and the toss after it, the coordinator does not have the listing, although
  // the member has already sent it.
  for (const auto& [to, bytes] : league.collect(1)) league.deliver(to, bytes);
  league.toss(0);
  const ToolResult after = runDb(league.board(0).folder, {"net", "check", (league.root() / "theirs.txt").string()});
  EXPECT_EQ(after.status, dbtool::exitSuccess);
  EXPECT_EQ(after.out, "21:1/101: agrees\n");
}

// The league's log says when each exchange happened, by the tool's clock.
TEST(NetVerbsTest, TheLogStampsASendWithTheTimeOfDay) {
  TestLeague league(2);
  addListing(league.board(1).folder, "Shared", "Member");
  const ToolResult sent = runDb(league.board(1).folder, {"net", "send"});
  ASSERT_EQ(sent.status, dbtool::exitSuccess) << sent.err;
  const std::optional<std::string> log = readWholeFile(league.board(1).folder / "league.log");
  ASSERT_TRUE(log);
  // rfind with position 0 can match only at the very start, so the stamp has to open the log's
  // first line.
  EXPECT_EQ(log->rfind("2026-12-22 13:45:10 sent ", 0), 0u) << *log;  // the fake clock's start
}

// Votes from other boards are in an album's figures but not in rating.dat:
// check counts them from the ledger, so a league board whose figures are
// right checks clean, and a figure that is wrong is still named.
TEST(NetVerbsTest, CheckCountsTheLeaguesVotesAndStillNamesAMismatch) {
  TestLeague league(2);
  const std::filesystem::path& coordinator = league.board(0).folder;
  const std::filesystem::path& member = league.board(1).folder;
  // addListing returns the new record's number, which is where ANN's vote goes.
  ASSERT_TRUE(castVote(member, addListing(member, "Shared", "Member"), "ANN", 4));
  league.send(1);
  for (const auto& [to, bytes] : league.collect(1)) league.deliver(to, bytes);
  league.toss(0);
  // The toss made the shared album the coordinator's record 1. BOB's vote is cast there and then
  // travels back, so each board ends up with one vote of its own and one from the other.
  ASSERT_TRUE(castVote(coordinator, 1, "BOB", 2));
  league.send(0);
  for (const auto& [to, bytes] : league.collect(0)) league.deliver(to, bytes);
  league.toss(1);
  for (const std::filesystem::path& folder : {coordinator, member}) {
    ASSERT_EQ(MusicFile(folder).readRecord(1).ratingCount, 2);
    const ToolResult clean = runDb(folder, {"check"});
    EXPECT_EQ(clean.status, dbtool::exitSuccess) << clean.out;
    EXPECT_EQ(clean.err, "") << folder;
  }
  // Adds a vote behind the door's back, without raising the count in music.dat: 2 votes in
  // rating.dat and 1 from the league make 3 against a count of 2. The unnamed stream closes at the
  // end of the statement, so the bytes are in the file before check reads it.
  std::ofstream(coordinator / rating::fileName, std::ios::binary | std::ios::app) << voteBytes({{"CY", 1}});
  const ToolResult mismatch = runDb(coordinator, {"check"});
  EXPECT_NE(mismatch.err.find("record 1: 2 votes in rating.dat and 1 from the league's other boards, a rating count "
                              "of 2 in music.dat"),
            std::string::npos)
      << mismatch.err;
}

}  // namespace
}  // namespace vinylorn::testing
