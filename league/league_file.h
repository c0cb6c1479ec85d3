// league.cfg: which league this board is in, under which address and role,
// and where its mail goes in and out.
//
//   # lines of "key = value"; blank lines and lines from # on are skipped
//   league          = Vinyl Boards League      (at most 32 characters)
//   address         = 21:1/200                 this board
//   role            = member | coordinator
//   coordinator     = 21:1/100
//   coordinator-key = 64 hex digits            the coordinator's public key
//   outbound        = /var/spool/ftn/outb      the mailer's outbound for this zone
//   inbound         = /var/spool/ftn/inbound   the mailer's secure inbound
//   flavour         = normal | crash           .flo or .clo (normal)
//   hop-limit       = 2                        how often a packet may be forwarded
//
// Relative paths are relative to the door's folder. The roster
// (league.roster), the board's key (league.key), the ledger (league.ldg),
// the log (league.log), the packets on their way out (league.out/) and
// the refused ones (league.bad/) lie beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "league/address.h"

namespace vinylorn::league {

// A league file, roster or key that cannot be used: what is wrong and where.
struct LeagueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Role { Member, Coordinator };

inline constexpr const char* leagueFileName = "league.cfg";
inline constexpr std::size_t leagueNameWidth = 32;

struct LeagueFile {
  std::filesystem::path folder;  // the door's folder
  std::string league;
  FtnAddress address;
  Role role = Role::Member;
  FtnAddress coordinator;
  std::string coordinatorKey;  // publicKeySize bytes
  std::filesystem::path outbound;
  std::filesystem::path inbound;
  std::string flowExtension = ".flo";
  int hopLimit = 2;

  std::filesystem::path roster() const { return folder / "league.roster"; }
  std::filesystem::path secretKey() const { return folder / "league.key"; }
  std::filesystem::path ledger() const { return folder / "league.ldg"; }
  std::filesystem::path log() const { return folder / "league.log"; }
  std::filesystem::path spool() const { return folder / "league.out"; }
  std::filesystem::path quarantine() const { return folder / "league.bad"; }
  std::filesystem::path busyLock() const { return folder / "league.lck"; }
};

// The folder's league file; nullopt when there is none (the board is in no
// league). A LeagueError names the line of anything wrong or missing.
std::optional<LeagueFile> readLeagueFile(const std::filesystem::path& folder);
LeagueFile parseLeagueFile(const std::filesystem::path& folder, const std::string& text);

}  // namespace vinylorn::league
