/*
 * Sets up a league of door folders on disk and plays the mailer between them. The constructor
 * makes each board's folder, address and keys, then writes the configuration, the signed roster
 * and the secret key into every folder. After that, collect empties one board's outbound into
 * memory and deliver drops such a packet into another board's inbound, so a test decides what
 * arrives, where and in which order.
 */
#include "testkit/test_league.h"

#include <system_error>

#include "core/text.h"
#include "platform/files.h"

namespace vinylorn::testing {

std::string leagueText(const TestBoard& board, const TestBoard& coordinator, const std::string& name) {
  return "league = " + name + "\naddress = " + league::addressText(board.address) +
         "\nrole = " + (board.address == coordinator.address ? "coordinator" : "member") +
         "\ncoordinator = " + league::addressText(coordinator.address) +
         "\ncoordinator-key = " + league::hexText(coordinator.keys.publicKey) +
         "\noutbound = outb\ninbound = inbound\n";
}

std::string rosterLines(const std::vector<TestBoard>& boards, const std::string& name) {
  std::string text = "league " + name + "\n";
  for (const TestBoard& board : boards)
    text += "board " + league::addressText(board.address) + " " + league::hexText(board.keys.publicKey) + " Board " +
            league::shortAddressText(board.address) + "\n";
  return text;
}

TestLeague::TestLeague(int count) {
  for (int i = 0; i < count; ++i) {
    // Board i gets node 100 + i, so board 1 is 21:1/101; collect relies on this to turn a node
    // back into an index.
    TestBoard board{root_ / ("board" + std::to_string(i)), {21, 1, 100 + i, 0}, league::makeKeyPair()};
    std::filesystem::create_directories(board.folder / "inbound");
    boards_.push_back(board);
  }
  // Signed only after the first loop, because the roster lists every board's public key. Board 0
  // signs, the same board whose key each league.cfg names as the coordinator's.
  const std::string roster = league::signedRoster(rosterLines(boards_), boards_[0].keys.secretKey);
  for (const TestBoard& board : boards_) {
    writeFile(board.folder / "league.cfg", leagueText(board, boards_[0]));
    writeFile(board.folder / "league.roster", roster);
    writeFile(board.folder / "league.key", league::hexText(board.keys.secretKey) + "\n");
  }
}

std::vector<std::pair<int, std::string>> TestLeague::collect(int i) const {
  std::vector<std::pair<int, std::string>> mail;
  std::error_code error;
  // With the error code, a board that has no outb yet gives an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(boards_[i].folder / "outb", error)) {
    if (entry.path().extension() != ".flo") continue;
    // A flow file is named by four hex digits of net and four of node: 00010065.flo gives 0x65 =
    // 101, so board 1.
    const int to = std::stoi(entry.path().stem().string().substr(4), nullptr, 16) - 100;
    for (const std::string& line : splitLines(*readWholeFile(entry.path()))) {
      // The first character of a flow line is the mailer's directive, and the rest is the path.
      const std::filesystem::path file = line.substr(1);
      mail.emplace_back(to, *readWholeFile(file));
      std::filesystem::remove(file);
    }
    std::filesystem::remove(entry.path());
  }
  return mail;
}

void TestLeague::deliver(int to, const std::string& bytes) const {
  const std::filesystem::path inbound = boards_[to].folder / "inbound";
  // The counter goes up before use, giving p1.vlp, p2.vlp and so on, so no delivery overwrites an
  // earlier one, even in another board's inbound.
  writeFile(inbound / ("p" + std::to_string(++delivered_) + ".vlp"), bytes);
}

}  // namespace vinylorn::testing
