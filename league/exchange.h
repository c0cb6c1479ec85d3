// A board's side of the league: gathering its changes into signed packets
// for the mailer, and taking the packets the mailer brought in.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "league/league_file.h"
#include "league/replica.h"
#include "league/roster.h"

namespace vinylorn::league {

struct Membership {
  LeagueFile league;
  Roster roster;
  std::string secretKey;
};

// The folder's league file, the roster it holds (checked against the
// coordinator's key) and the board's key; a LeagueError says what is
// missing or wrong. nullopt when the folder has no league file.
std::optional<Membership> openMembership(const std::filesystem::path& folder);

// The boards this board sends to: the coordinator for a member, every other
// board of the roster for the coordinator.
std::vector<FtnAddress> linksOf(const Membership& membership);

struct SendReport {
  std::size_t events = 0;
  std::vector<std::string> packets;  // file names made
  std::vector<std::string> refused;  // local changes not allowed here, undone
  std::vector<std::string> busy;     // links whose outbound was busy: tried again next time
};
// With everything, all of this board's own events go too (its albums as
// they are, its removals, its callers' votes and comments), in packets that
// supersede every earlier one: what a board sends when another is missing
// some of its packets.
SendReport sendChanges(const Membership& membership, const std::string& now, bool everything = false);

struct TossReport {
  std::size_t packets = 0;
  std::size_t events = 0;
  std::size_t forwarded = 0;
  std::vector<std::string> quarantined;  // "NAME: why"
  std::vector<std::string> refused;      // local changes not allowed here, undone
};
TossReport tossInbound(const Membership& membership, const std::string& now);

// The links, what waits to go, the last packet in and out per board, gaps,
// held events and refused packets.
void printStatus(const Membership& membership, std::ostream& out);

// Lines of a digest another board made (digestLines) against this board's:
// "agrees" or "differs" per origin; returns whether all agree.
bool checkDigest(const Replica& replica, const std::string& theirs, std::ostream& out);

}  // namespace vinylorn::league
