// Boards of one league on this machine, each a door folder with its own
// outbound and secure inbound, and a mailer that carries what the
// outbounds' flow files name into the inbounds of the nodes they are for.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/text.h"
#include "league/exchange.h"
#include "league/signing.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace vinylorn::testing {

// Goes into league.cfg, the roster and the packets alike. The three must agree, or a packet counts
// as one of another league.
inline const std::string leagueName = "Test League";

// One board's folder, address and keys.
struct TestBoard {
  std::filesystem::path folder;
  league::FtnAddress address;
  league::KeyPair keys;
  // Opens the folder's league files anew on each call, so a test may change or delete files
  // between two steps. The folder must already hold what TestLeague writes there.
  league::Membership membership() const { return *league::openMembership(folder); }
};

// The role follows from the addresses: the board that has the coordinator's address gets that
// role. The folder names outb and inbound must stay the same as those that collect and deliver
// use.
inline std::string leagueText(const TestBoard& board, const TestBoard& coordinator,
                              const std::string& name = leagueName) {
  return "league = " + name + "\naddress = " + league::addressText(board.address) +
         "\nrole = " + (board.address == coordinator.address ? "coordinator" : "member") +
         "\ncoordinator = " + league::addressText(coordinator.address) +
         "\ncoordinator-key = " + league::hexText(coordinator.keys.publicKey) +
         "\noutbound = outb\ninbound = inbound\n";
}

// The text as it is before signing, with one line per board that ties its address to its public
// key.
inline std::string rosterLines(const std::vector<TestBoard>& boards, const std::string& name = leagueName) {
  std::string text = "league " + name + "\n";
  for (const TestBoard& board : boards)
    text += "board " + league::addressText(board.address) + " " + league::hexText(board.keys.publicKey) + " Board " +
            league::shortAddressText(board.address) + "\n";
  return text;
}

// Replaces a file that is already there. Binary mode keeps the bytes as they are, and the folder
// must exist, since ofstream makes none.
inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Board 0 coordinates; boards 1 .. count-1 are members 21:1/101, ...
class TestLeague {
 public:
  // Takes two passes, because the roster lists the public keys of all boards and can be signed
  // only once the last pair is made.
  explicit TestLeague(int count) {
    for (int i = 0; i < count; ++i) {
      TestBoard board{root_ / ("board" + std::to_string(i)), {21, 1, 100 + i, 0}, league::makeKeyPair()};
      std::filesystem::create_directories(board.folder / "inbound");
      boards_.push_back(board);
    }
    // Signed with board 0's secret key; each league.cfg holds the public key that belongs to it.
    const std::string roster = league::signedRoster(rosterLines(boards_), boards_[0].keys.secretKey);
    for (const TestBoard& board : boards_) {
      writeFile(board.folder / "league.cfg", leagueText(board, boards_[0]));
      writeFile(board.folder / "league.roster", roster);
      writeFile(board.folder / "league.key", league::hexText(board.keys.secretKey) + "\n");
    }
  }

  const TestBoard& board(int i) const { return boards_[i]; }
  int size() const { return static_cast<int>(boards_.size()); }
  const std::filesystem::path& root() const { return root_.path(); }

  league::SendReport send(int i) const { return league::sendChanges(boards_[i].membership(), "now"); }
  league::TossReport toss(int i) const { return league::tossInbound(boards_[i].membership(), "now"); }

  // The packets the flow files of board i name, with the board each is for,
  // taken out of the outbound as a mailer does once it has sent them.
  std::vector<std::pair<int, std::string>> collect(int i) const {
    std::vector<std::pair<int, std::string>> mail;
    std::error_code error;
    // A board that has sent nothing yet may have no outb folder. With the error code the loop then
    // simply does not run, instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(boards_[i].folder / "outb", error)) {
      if (entry.path().extension() != ".flo") continue;
      // The last four hex digits of the name are the node, and boards are numbered from node 100:
      // 00010064 gives 0064, which is 100, so board 0.
      const int to = std::stoi(entry.path().stem().string().substr(4), nullptr, 16) - 100;
      for (const std::string& line : splitLines(*readWholeFile(entry.path()))) {
        // Drops the caret in front of the path.
        const std::filesystem::path file = line.substr(1);
        mail.emplace_back(to, *readWholeFile(file));
        std::filesystem::remove(file);
      }
      // Without this the next collect would read the flow file again and look for packets that are
      // gone.
      std::filesystem::remove(entry.path());
    }
    return mail;
  }

  // The counter runs over all boards of the league, so the names p1.vlp, p2.vlp and so on never
  // overwrite a packet that still waits.
  void deliver(int to, const std::string& bytes) const {
    const std::filesystem::path inbound = boards_[to].folder / "inbound";
    writeFile(inbound / ("p" + std::to_string(++delivered_) + ".vlp"), bytes);
  }

 private:
  TempDir root_;
  std::vector<TestBoard> boards_;
  // Mutable because deliver is const, as the tests pass the league around by const reference.
  mutable int delivered_ = 0;
};

}  // namespace vinylorn::testing
