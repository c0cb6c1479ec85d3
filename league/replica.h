// What this board knows of the league's database, kept in the ledger
// league.ldg beside the data files. It is a state-based replicated set:
// merging the same events in any order, any number of times, gives the
// same state.
//
// - An album is added once under its global id; an edit is the album's
//   fields with a higher version (equal versions: the greater fields win).
// - A removal leaves a tombstone that wins over everything for that id,
//   before or after it.
// - A vote counts once per (album, board, caller); the higher rating wins.
// - A comment counts once per (album, board, caller); the first kept.
// - A vote or comment for an album not yet known is held until it comes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "league/events.h"

namespace vinylorn::league {

struct AlbumState {
  std::uint32_t version = 0;
  std::string fields;  // empty when only its removal is known
  bool removed = false;
  std::int32_t number = 0;  // its record in music.dat when last seen here
};

// The packets of one origin taken so far.
struct OriginState {
  std::uint64_t upTo = 0;         // every sequence up to this one
  std::set<std::uint64_t> above;  // and these after a gap
  std::string lastIn;             // when its last packet came
  bool seen(std::uint64_t sequence) const { return sequence <= upTo || above.count(sequence); }
  void take(std::uint64_t sequence);
  // Every sequence up to this one counts as taken: later packets hold
  // what they held.
  void supersede(std::uint64_t sequence);
  // "4-5, 9": the sequences missing below the highest taken.
  std::string gaps() const;
};

struct LinkState {
  std::uint64_t lastSequence = 0;
  std::string lastOut;
};

struct Replica {
  std::uint64_t nextSerial = 1;
  std::uint64_t nextSequence = 1;
  std::map<std::string, AlbumState> albums;
  // album -> "board|caller" -> the event
  std::map<std::string, std::map<std::string, Event>> votes;
  std::map<std::string, std::map<std::string, Event>> comments;
  std::vector<Event> held;
  // This board's own changes found before a toss, for the next send.
  std::vector<Event> outbox;
  std::map<std::string, OriginState> origins;
  std::map<std::string, LinkState> links;
  // The inbound file of the last packet taken and its signature: a toss
  // killed after it recorded the packet and before it removed the file
  // leaves it there for the next to remove.
  std::string taken;
};

enum class Change { None, Added, Edited, Removed, Voted, Commented, Held };

struct Merged {
  Change change = Change::None;
  int ratingDelta = 0;  // Voted: what the album's rating total gains
  int countDelta = 0;   // Voted: what its count of votes gains
};

Merged mergeEvent(Replica& replica, const Event& event);
// The held events of an album that has come, taken out of the holding.
std::vector<Event> releaseHeld(Replica& replica, const std::string& album);
bool albumPresent(const Replica& replica, const std::string& album);

struct Totals {
  int count = 0;
  int total = 0;
};
Totals votesOf(const Replica& replica, const std::string& album);

// Per origin board: a digest of its albums, votes and comments as this
// board holds them, and their numbers ("21:1/200 <hex> 12 40 3").
std::vector<std::string> digestLines(const Replica& replica);

// The ledger and what its tail adds.
Replica loadReplica(const std::filesystem::path& ledger);
// Written whole through a scratch file renamed over the ledger; the tail
// goes, as the ledger holds it now.
void saveReplica(const Replica& replica, const std::filesystem::path& ledger);

// Beside the ledger ("league.ldt"), the events merged since it was written
// whole, one a line, so that a step of a toss records what it applied by an
// append instead of writing the ledger again. Loading merges them again,
// which changes nothing for those the ledger holds already.
std::filesystem::path ledgerTail(const std::filesystem::path& ledger);
std::string tailLines(const std::vector<Event>& events);

}  // namespace vinylorn::league
