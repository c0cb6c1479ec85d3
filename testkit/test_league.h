// Boards of one league on this machine, each a door folder with its own
// outbound and secure inbound under one temporary folder, and a mailer that
// carries what the outbounds' flow files name into the inbounds of the nodes
// they are for.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "league/exchange.h"
#include "league/signing.h"
#include "testkit/temp_dir.h"

namespace vinylorn::testing {

inline const std::string leagueName = "Test League";

struct TestBoard {
  std::filesystem::path folder;
  league::FtnAddress address;
  league::KeyPair keys;
  league::Membership membership() const { return *league::openMembership(folder); }
};

// The board's league.cfg.
std::string leagueText(const TestBoard& board, const TestBoard& coordinator, const std::string& name = leagueName);
// The roster's text before it is signed.
std::string rosterLines(const std::vector<TestBoard>& boards, const std::string& name = leagueName);

// Board 0 coordinates; boards 1 .. count-1 are members 21:1/101, ...
class TestLeague {
 public:
  explicit TestLeague(int count);

  const TestBoard& board(int i) const { return boards_[i]; }
  int size() const { return static_cast<int>(boards_.size()); }
  const std::filesystem::path& root() const { return root_.path(); }

  league::SendReport send(int i) const { return league::sendChanges(boards_[i].membership(), "now"); }
  league::TossReport toss(int i) const { return league::tossInbound(boards_[i].membership(), "now"); }

  // The packets the flow files of board i name, with the board each is for,
  // taken out of the outbound as a mailer does once it has sent them.
  std::vector<std::pair<int, std::string>> collect(int i) const;
  // A packet of its own name in the inbound of board `to`.
  void deliver(int to, const std::string& bytes) const;

 private:
  TempDir root_;
  std::vector<TestBoard> boards_;
  mutable int delivered_ = 0;
};

}  // namespace vinylorn::testing
