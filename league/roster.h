// The league's roster: the boards whose packets are taken, each with its
// public key, signed by the coordinator.
//
//   league Vinyl Boards League
//   board 21:1/100 <64 hex digits> Coordinator's board name
//   board 21:1/200 <64 hex digits> A member's board name
//   signature <128 hex digits>     over every byte before this line
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/address.h"

namespace vinylorn::league {

struct RosterBoard {
  FtnAddress address;
  std::string publicKey;  // publicKeySize bytes
  std::string name;
};

struct Roster {
  std::string league;
  std::vector<RosterBoard> boards;
  const RosterBoard* find(const FtnAddress& address) const;
};

// The lines of a roster without a signature (as the coordinator writes it
// before signing); a LeagueError names the line of anything wrong.
Roster parseRoster(std::string_view text);
// The text with a signature line made with the coordinator's secret key
// added; any signature line it had is dropped first.
std::string signedRoster(std::string_view text, std::string_view secretKey);
// The roster when its signature holds for the coordinator's key and it names
// the league; a LeagueError otherwise.
Roster verifiedRoster(std::string_view text, std::string_view league, std::string_view coordinatorKey);

}  // namespace vinylorn::league
