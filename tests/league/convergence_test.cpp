// Five boards, ten thousand changes made by their callers and sysops, the
// packets between them delivered late, shuffled and twice, one board off
// the network for half the run: in the end all five hold the same database.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "league/replica.h"
#include "testkit/local_changes.h"
#include "testkit/test_league.h"
#include "tests/league/board_view.h"

namespace vinylorn::testing {
namespace {

constexpr int boards = 5;
constexpr int changes = 10000;
constexpr int offline = 4;

struct Mail {
  int to;
  std::string bytes;
};

class Network {
 public:
  Network(const TestLeague& league, std::mt19937& random) : league_(league), random_(random) {}

  bool online(int board, int step) const { return board != offline || step < changes / 4 || step >= changes * 3 / 4; }

  void send(int board) {
    league_.send(board);
    for (auto& [to, bytes] : league_.collect(board)) flight_.push_back({to, std::move(bytes)});
  }

  // Some of the packets in flight arrive, in any order, some of them twice;
  // the others wait, and those for a board that is offline wait for it.
  void deliverSome(int step) {
    std::shuffle(flight_.begin(), flight_.end(), random_);
    std::vector<Mail> later;
    for (Mail& mail : flight_) {
      if (!online(mail.to, step) || random_() % 3 == 0) {
        later.push_back(std::move(mail));
        continue;
      }
      league_.deliver(mail.to, mail.bytes);
      if (random_() % 10 == 0) league_.deliver(mail.to, mail.bytes);
    }
    flight_ = std::move(later);
  }

  void deliverAll() {
    for (const Mail& mail : flight_) league_.deliver(mail.to, mail.bytes);
    flight_.clear();
  }

  bool idle() const { return flight_.empty(); }

 private:
  const TestLeague& league_;
  std::mt19937& random_;
  std::vector<Mail> flight_;
};

// The albums a board may change: its own (the artist names the board), or
// any for the coordinator's sysop.
std::vector<std::int32_t> changeable(const std::filesystem::path& folder, int board) {
  std::vector<std::int32_t> numbers;
  const std::string bytes = readWholeFile(folder / music::fileName).value_or("");
  for (std::size_t at = 0; at + music::recordSize <= bytes.size(); at += music::recordSize)
    if (board == 0 || startsWith(decodeMusicRecord(std::string_view(bytes).substr(at, music::recordSize)).artist,
                                 "B" + std::to_string(board) + "-"))
      numbers.push_back(static_cast<std::int32_t>(at / music::recordSize + 1));
  return numbers;
}

void makeChange(const TestBoard& board, int b, int step, std::mt19937& random) {
  const std::filesystem::path& folder = board.folder;
  const std::int32_t count = recordCount(folder);
  const int roll = static_cast<int>(random() % 100);
  const std::string caller = "CALLER " + std::to_string(random() % 30);
  if (roll < 20 || count == 0) {
    addListing(folder, "T" + std::to_string(step), "B" + std::to_string(b) + "-" + std::to_string(step));
  } else if (roll < 67) {
    castVote(folder, 1 + static_cast<std::int32_t>(random() % count), caller, 1 + static_cast<int>(random() % 5));
  } else if (roll < 95) {
    addComment(folder, 1 + static_cast<std::int32_t>(random() % count), caller, "Said at " + std::to_string(step));
  } else if (const std::vector<std::int32_t> own = changeable(folder, b); !own.empty()) {
    const std::int32_t k = own[random() % own.size()];
    if (roll < 99) {
      editTitle(folder, k, "E" + std::to_string(step));
    } else {
      deleteRecord(folder, k, 0);
    }
  }
}

TEST(ConvergenceTest, FiveBoardsHoldTheSameDatabaseWhateverOrderTheirPacketsCameIn) {
  TestLeague league(boards);
  std::mt19937 random(20270101);
  Network network(league, random);
  for (int step = 0; step < changes; ++step) {
    const int b = static_cast<int>(random() % boards);
    makeChange(league.board(b), b, step, random);
    if (random() % 50 != 0) continue;
    const int mailer = static_cast<int>(random() % boards);
    if (!network.online(mailer, step)) continue;
    network.send(mailer);
    network.deliverSome(step);
    league.toss(mailer);
  }
  // The network settles: every board sends and tosses until nothing moves.
  for (int round = 0; round < 6; ++round) {
    for (int b = 0; b < boards; ++b) network.send(b);
    network.deliverAll();
    for (int b = 0; b < boards; ++b) league.toss(b);
  }
  ASSERT_TRUE(network.idle());

  const BoardView first = viewOf(league.board(0).folder, league.board(0).address);
  EXPECT_GT(first.albums.size(), 100u);
  EXPECT_GT(first.comments.size(), 100u);
  const std::vector<std::string> digest =
      league::digestLines(league::loadReplica(league.board(0).folder / "league.ldg"));
  for (int b = 1; b < boards; ++b) {
    SCOPED_TRACE("board " + std::to_string(b));
    const BoardView view = viewOf(league.board(b).folder, league.board(b).address);
    EXPECT_EQ(view.albums, first.albums);
    EXPECT_EQ(view.comments, first.comments);
    EXPECT_EQ(league::digestLines(league::loadReplica(league.board(b).folder / "league.ldg")), digest);
  }
}

}  // namespace
}  // namespace vinylorn::testing
