// Two boards of one league in a scratch folder, board 0 the coordinator:
// what the toss benchmark needs to hand a packet from one to the other.
#pragma once

#include <filesystem>
#include <string>

#include "bench/support/scratch_folder.h"
#include "league/exchange.h"
#include "league/signing.h"

namespace vinylorn::bench {

inline const std::string benchLeagueName = "Bench League";

struct LeagueBoard {
  std::filesystem::path folder;
  league::FtnAddress address;
  league::KeyPair keys;
};

class TwoBoardLeague {
 public:
  // Works in two passes, since the roster lists both public keys: the first gives each board its
  // folder, address and keys, the second writes its files. The addresses differ in the third
  // number, 100 for board 0 and 101 for board 1.
  TwoBoardLeague() {
    for (int i = 0; i < 2; ++i) {
      boards_[i] = {root_.path() / ("board" + std::to_string(i)), {21, 1, 100 + i, 0}, league::makeKeyPair()};
      std::filesystem::create_directories(boards_[i].folder / "inbound");
    }
    std::string roster = "league " + benchLeagueName + "\n";
    for (const LeagueBoard& board : boards_)
      roster += "board " + league::addressText(board.address) + " " + league::hexText(board.keys.publicKey) +
                " Board " + league::shortAddressText(board.address) + "\n";
    // Signed with board 0's secret key, whose public half configuration() gives to both boards as
    // coordinator-key; the two must stay a pair.
    const std::string signedRoster = league::signedRoster(roster, boards_[0].keys.secretKey);
    for (int i = 0; i < 2; ++i) {
      const std::string name = "board" + std::to_string(i) + "/";
      root_.write(name + "league.cfg", configuration(boards_[i]));
      root_.write(name + "league.roster", signedRoster);
      root_.write(name + "league.key", league::hexText(boards_[i].keys.secretKey) + "\n");
    }
  }

  const LeagueBoard& board(int i) const { return boards_[i]; }
  // The file name is fixed, so a second packet for the same board goes to the same path.
  void deliver(int to, const std::string& bytes) const {
    root_.write("board" + std::to_string(to) + "/inbound/bench.vlp", bytes);
  }
  // Opens the membership from the board's folder on each call, so it relies on the files the
  // constructor wrote.
  league::TossReport toss(int i) const {
    return league::tossInbound(*league::openMembership(boards_[i].folder), "now");
  }

 private:
  // The role is decided by object identity, not by address value: pass an element of boards_, as a
  // copy of board 0 would come out as a member.
  std::string configuration(const LeagueBoard& board) const {
    const LeagueBoard& coordinator = boards_[0];
    return "league = " + benchLeagueName + "\naddress = " + league::addressText(board.address) +
           "\nrole = " + (&board == &coordinator ? "coordinator" : "member") +
           "\ncoordinator = " + league::addressText(coordinator.address) +
           "\ncoordinator-key = " + league::hexText(coordinator.keys.publicKey) +
           "\noutbound = outb\ninbound = inbound\n";
  }

  ScratchFolder root_;
  LeagueBoard boards_[2];
};

}  // namespace vinylorn::bench
