// Several nodes on one data folder at once: every append, vote, rating and
// comment made by forked processes through the door's own operations must be
// there exactly once afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "platform/file_descriptor.h"
#include "records/comments.h"
#include "records/ratings.h"
#include "tests/app/app_fixture.h"
#include "tests/support/child_process.h"

namespace vinylorn::testing {
namespace {

// Each child process plays one node with six callers, so each shared record ends up with 8 * 6 =
// 48 votes and 48 comments.
constexpr int nodes = 8;
constexpr int sharedRecords = 5;
constexpr int votersPerNode = 6;
// Less than the 6 * 5 = 30 voting rounds of a node, so the first 20 rounds each mix an append with
// a vote and a comment.
constexpr int appendsPerNode = 20;

// Gives 1 to 5: node 7, voter 5, record 5 is 17 % 5 + 1 = 3. Children and parent compute it alike,
// so the parent knows the expected totals without hearing from the children.
int ratingOf(int node, int voter, int k) { return (node + voter + k) % 5 + 1; }
std::string voterName(int node, int voter) {
  return "Node " + std::to_string(node) + " Voter " + std::to_string(voter);
}
std::string appendedTitle(int node, int j) { return "Node " + std::to_string(node) + " entry " + std::to_string(j); }

// What one node does; false when anything went differently than expected.
bool runNode(int node, const std::filesystem::path& shared) {
  // Door, port and clock belong to this process alone; the nodes meet just in the shared folder.
  DoorFixture fixture;
  App app(*fixture.door, shared, fixture.monotonicClock);
  const auto open = [&](int k) { app.openRecord(k); };
  int appended = 0;
  for (int voter = 0; voter < votersPerNode; ++voter) {
    // Renaming the caller lets one process act as six voters.
    fixture.door->caller.callerName = voterName(node, voter);
    for (int k = 1; k <= sharedRecords; ++k) {
      open(k);
      fixture.port->type(std::to_string(ratingOf(node, voter, k)));
      app.rateRecord();
      fixture.port->type("said by " + voterName(node, voter) + " on " + std::to_string(k) + "\r\rs");
      if (!app.enterComment()) return false;
      // Appends grow music.dat while other nodes update ratings in the same file, the mix in which
      // one write could overwrite another.
      if (appended < appendsPerNode) {
        MusicFile(shared).appendRecord(musicRecord(appendedTitle(node, appended), "Node", 2000, "Test"));
        ++appended;
      }
    }
  }
  while (appended < appendsPerNode) {
    MusicFile(shared).appendRecord(musicRecord(appendedTitle(node, appended), "Node", 2000, "Test"));
    ++appended;
  }
  // A second try by the same caller is refused and changes nothing.
  open(1);
  // Drops the output so far, so that the search below sees the answers to the second try alone.
  // The caller is still the node's last voter, who has already rated and commented on record 1.
  fixture.port->take();
  fixture.port->type("\r");
  app.rateRecord();
  fixture.port->type("\r");
  if (!app.enterComment()) return false;
  const std::string refusals = fixture.port->take();
  return refusals.find("You've Already Rated this Album.") != std::string::npos &&
         refusals.find("You've Already Commented on this Album.") != std::string::npos;
}

TEST(SharedDataFiles, NodesActingAtOnceLoseAndDoubleNothing) {
  TempDir shared;
  {
    // The inner block destroys this MusicFile before the first fork. The shared records are
    // written first and so keep numbers 1 to 5.
    MusicFile music(shared.path());
    for (int k = 1; k <= sharedRecords; ++k)
      music.appendRecord(musicRecord("Shared " + std::to_string(k), "Everyone", 1999, "Rock"));
  }

  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  FileDescriptor gateWaited(gate[0]), gateHeld(gate[1]);
  std::vector<ChildProcess> children;
  for (int node = 0; node < nodes; ++node) {
    children.emplace_back([&, node] {
      // The child must close its own copy of the write end; otherwise its read would never meet
      // end of file, even after the parent closes the gate.
      gateHeld = FileDescriptor();
      char ignored;
      // Every node starts when the parent closes the gate.
      while (read(gateWaited.get(), &ignored, 1) > 0) {
      }
      bool ok = false;
      // An exception becomes exit status 1 with its text on stderr, so the parent's wait reports
      // the node as failed.
      try {
        ok = runNode(node, shared.path());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "node %d: %s\n", node, e.what());
      }
      return ok ? 0 : 1;
    });
    ASSERT_GE(children.back().pid(), 0);
  }
  gateWaited = FileDescriptor();
  // Nothing is written to the pipe. Closing the last write end makes the reads return 0, which
  // releases the waiting children.
  gateHeld = FileDescriptor();
  for (ChildProcess& child : children) {
    const pid_t pid = child.pid();
    EXPECT_EQ(child.wait(), 0) << "node process " << pid;
  }

  // music.dat: the shared records with every rating, and every appended record once.
  MusicFile music(shared.path());
  ASSERT_EQ(shared.read(music::fileName).size() % music::recordSize, 0u);
  // 5 + 8 * 20 = 165 records; the check on the size above rules out a partly written one.
  ASSERT_EQ(music.recordCount(), sharedRecords + nodes * appendsPerNode);
  for (int k = 1; k <= sharedRecords; ++k) {
    const MusicRecord record = music.readRecord(k);
    EXPECT_EQ(trimRight(record.title), "Shared " + std::to_string(k));
    // Sums of small whole numbers are exact in a double, so comparing for equality is sound.
    // Record 1, for example, totals 144.
    double total = 0;
    for (int node = 0; node < nodes; ++node)
      for (int voter = 0; voter < votersPerNode; ++voter) total += ratingOf(node, voter, k);
    EXPECT_EQ(record.ratingCount, nodes * votersPerNode) << "record " << k;
    EXPECT_EQ(record.ratingTotal, total) << "record " << k;
  }
  // The order in which the nodes' appends land is open, so titles are counted, not compared by
  // position. A lost one counts 0 and a doubled one 2.
  std::multiset<std::string> titles;
  for (int k = sharedRecords + 1; k <= music.recordCount(); ++k) titles.insert(trimRight(music.readRecord(k).title));
  for (int node = 0; node < nodes; ++node)
    for (int j = 0; j < appendsPerNode; ++j) EXPECT_EQ(titles.count(appendedTitle(node, j)), 1u);

  // rating.dat and comments.dat: one vote and one comment per voter and record.
  const std::string votes = shared.read(rating::fileName);
  const std::string comments = shared.read(comments::fileName);
  const std::size_t expected = static_cast<std::size_t>(nodes * votersPerNode * sharedRecords);
  ASSERT_EQ(votes.size(), expected * rating::recordSize);
  ASSERT_EQ(comments.size(), expected * comments::recordSize);
  // Looking up a missing key yields 0, so a lost vote or comment fails the check for 1 at the end.
  std::map<std::pair<std::string, double>, int> voteCount, commentCount;
  for (std::size_t i = 0; i < expected; ++i) {
    const RatingRecord vote = decodeRatingRecord(std::string_view(votes).substr(i * rating::recordSize));
    ++voteCount[{trimRight(vote.voterName), vote.musicRecordNumber}];
    const CommentRecord comment = decodeCommentRecord(std::string_view(comments).substr(i * comments::recordSize));
    ++commentCount[{trimRight(comment.authorName), comment.musicRecordNumber}];
    // Compares the text with the name and number in the same record, which exposes a record mixed
    // from two writers. Text and name are compared in capitals.
    EXPECT_EQ(upperCase(trimRight(comment.lines[0])), "SAID BY " + trimRight(comment.authorName) + " ON " +
                                                          std::to_string(static_cast<int>(comment.musicRecordNumber)));
  }
  for (int node = 0; node < nodes; ++node)
    for (int voter = 0; voter < votersPerNode; ++voter)
      for (int k = 1; k <= sharedRecords; ++k) {
        const std::pair<std::string, double> key{upperCase(voterName(node, voter)), k};
        EXPECT_EQ(voteCount[key], 1) << key.first << " on " << k;
        EXPECT_EQ(commentCount[key], 1) << key.first << " on " << k;
      }
}

}  // namespace
}  // namespace vinylorn::testing
