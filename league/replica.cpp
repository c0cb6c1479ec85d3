/*
 * Merges league events into a Replica and carries that state to and from the ledger. mergeEvent
 * sends an event by its kind to the album, removal or entry merge, which changes the maps in place
 * and returns what the change means for an album's totals. Votes and comments for an unknown album
 * wait in held until releaseHeld hands them back for another merge. loadReplica reads the ledger
 * and then replays the tail through the same merges, while saveReplica writes the whole state and
 * then drops the tail. OriginState keeps track of the packet sequences taken from an origin.
 */
#include "league/replica.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "core/text.h"
#include "league/league_file.h"
#include "league/signing.h"
#include "platform/files.h"

namespace vinylorn::league {
namespace {

using json = nlohmann::json;

constexpr int ledgerLocation = 950;

// Under the album's id this is what makes an entry unique: a caller's second vote from the same
// board meets the first, while a caller of that name on another board has an entry of their own.
std::string entryKey(const Event& event) { return event.board + "|" + event.caller; }

// Asks Event's own equality, not entryKey: an event delivered twice is held once, and events that
// differ wait side by side until mergeEntry settles them.
bool holding(const Replica& replica, const Event& event) {
  return std::find(replica.held.begin(), replica.held.end(), event) != replica.held.end();
}

Merged mergeAlbum(Replica& replica, const Event& event) {
  AlbumState& album = replica.albums[event.album];
  // Must come before the check for empty fields: a removal that arrived first leaves a state
  // without fields, which would otherwise be taken for a new album.
  if (album.removed) return {};
  if (album.fields.empty()) {
    album.version = event.version;
    album.fields = event.fields;
    return {Change::Added};
  }
  // With version 2 and fields "b" stored, version 2 with "c" replaces them, while version 2 with
  // "a" or any version 1 does not. Comparing the fields on a tie lets two boards that get the same
  // edits in opposite order end with the same album.
  if (event.version > album.version || (event.version == album.version && event.fields > album.fields)) {
    album.version = event.version;
    album.fields = event.fields;
    return {Change::Edited};
  }
  return {};
}

Merged mergeRemoval(Replica& replica, const Event& event) {
  AlbumState& album = replica.albums[event.album];
  if (album.removed) return {};
  // The state stays in the map as the tombstone, even for an album not known before; if it were
  // erased, a late album event would add the album again.
  album.removed = true;
  replica.votes.erase(event.album);
  replica.comments.erase(event.album);
  std::erase_if(replica.held, [&](const Event& waiting) { return waiting.album == event.album; });
  // Removed is reported only when the album's fields were known; a removal that came first reports
  // None.
  return {album.fields.empty() ? Change::None : Change::Removed};
}

Merged mergeEntry(Replica& replica, const Event& event) {
  // find, not operator[]: a vote for an unknown album must not leave an empty state behind, which
  // digestLines would count as an album.
  const auto album = replica.albums.find(event.album);
  if (album != replica.albums.end() && album->second.removed) return {};
  if (album == replica.albums.end() || album->second.fields.empty()) {
    if (!holding(replica, event)) replica.held.push_back(event);
    return {Change::Held};
  }
  auto& entries = (event.kind == EventKind::Vote ? replica.votes : replica.comments)[event.album];
  // try_emplace leaves an existing entry untouched, so a later comment under the same key is
  // dropped and a later vote can still be compared with the stored one.
  const auto [entry, added] = entries.try_emplace(entryKey(event), event);
  if (event.kind == EventKind::Comment) return {added ? Change::Commented : Change::None};
  if (added) return {Change::Voted, event.rating, 1};
  if (event.rating <= entry->second.rating) return {};
  // Taken before the stored vote is overwritten, or it would be 0. A first vote of 6 gives +6 and
  // one vote more; an 8 under the same key then gives +2 and no new vote; a 7 after that changes
  // nothing.
  const int delta = event.rating - entry->second.rating;
  entry->second = event;
  return {Change::Voted, delta, 0};
}

json originJson(const OriginState& origin) {
  return json::array(
      {origin.upTo, json(std::vector<std::uint64_t>(origin.above.begin(), origin.above.end())), origin.lastIn});
}

Event storedEvent(const std::string& line) {
  std::optional<Event> event = decodeEvent(line);
  if (!event) throw LeagueError("league.ldg: a stored event is damaged: " + line);
  return *event;
}

}  // namespace

// With upTo 3 and above {5}, taking 4 makes above {4, 5}; the loop moves upTo to 4, then to 5, and
// leaves above empty. A sequence at or below upTo is inserted and dropped again, and max keeps
// upTo from falling.
void OriginState::take(std::uint64_t sequence) {
  above.insert(sequence);
  while (!above.empty() && *above.begin() <= upTo + 1) {
    upTo = std::max(upTo, *above.begin());
    above.erase(above.begin());
  }
}

void OriginState::supersede(std::uint64_t sequence) {
  upTo = std::max(upTo, sequence);
  // Run for its loop, which joins what now follows on: with upTo 3 and above {6, 9}, superseding 5
  // sets upTo to 5, then 6 is absorbed and 9 stays above.
  take(upTo);
}

std::string OriginState::gaps() const {
  std::string text;
  std::uint64_t next = upTo + 1;
  for (const std::uint64_t taken : above) {
    if (taken > next) {
      if (!text.empty()) text += ", ";
      text += std::to_string(next);
      // With upTo 3 and above {6, 8}, the 6 yields "4-5" and the 8 yields "7", a single number
      // without a dash. This relies on the set giving its sequences in ascending order.
      if (taken - 1 > next) text += "-" + std::to_string(taken - 1);
    }
    next = taken + 1;
  }
  return text;
}

Merged mergeEvent(Replica& replica, const Event& event) {
  switch (event.kind) {
    case EventKind::Album:
      return mergeAlbum(replica, event);
    case EventKind::Removal:
      return mergeRemoval(replica, event);
    case EventKind::Vote:
    case EventKind::Comment:
      return mergeEntry(replica, event);
  }
  return {};
}

// What is returned is no longer in held, nor yet among the votes or comments, so a caller who
// drops it loses it unless it is recorded elsewhere.
std::vector<Event> releaseHeld(Replica& replica, const std::string& album) {
  std::vector<Event> released;
  std::erase_if(replica.held, [&](const Event& event) {
    if (event.album != album) return false;
    released.push_back(event);
    return true;
  });
  return released;
}

bool albumPresent(const Replica& replica, const std::string& album) {
  const auto found = replica.albums.find(album);
  return found != replica.albums.end() && !found->second.removed && !found->second.fields.empty();
}

// Summed afresh from the stored votes, one for each board and caller; an album without votes gives
// 0 and 0.
Totals votesOf(const Replica& replica, const std::string& album) {
  Totals totals;
  if (const auto found = replica.votes.find(album); found != replica.votes.end())
    for (const auto& [key, vote] : found->second) {
      ++totals.count;
      totals.total += vote.rating;
    }
  return totals;
}

std::vector<std::string> digestLines(const Replica& replica) {
  struct Summary {
    std::string text;
    int albums = 0, votes = 0, comments = 0;
  };
  std::map<std::string, Summary> byOrigin;
  for (const auto& [id, album] : replica.albums) {
    Summary& summary = byOrigin[addressText(*originOf(id))];
    // A removed album is reduced to its id and "-", so boards agree on it whatever version they
    // knew before. The number is left out, as it belongs to this board's own music.dat. The maps
    // give their keys in order, so the order in which albums arrived does not show in the digest.
    summary.text += id + "|" + (album.removed ? "-" : std::to_string(album.version) + "|" + album.fields) + "\n";
    summary.albums += album.removed ? 0 : 1;
  }
  for (const auto* entries : {&replica.votes, &replica.comments})
    for (const auto& [id, byCaller] : *entries)
      for (const auto& [key, event] : byCaller) {
        // Votes and comments go under the board they came from, not under the origin of the album
        // they are about.
        Summary& summary = byOrigin[event.board];
        summary.text += encodeEvent(event) + "\n";
        ++(event.kind == EventKind::Vote ? summary.votes : summary.comments);
      }
  std::vector<std::string> lines;
  for (const auto& [origin, summary] : byOrigin)
    lines.push_back(origin + " " + hexText(digestOf(summary.text)) + " " + std::to_string(summary.albums) + " " +
                    std::to_string(summary.votes) + " " + std::to_string(summary.comments));
  return lines;
}

// An album merged in a step took its held votes and comments out of the
// holding; they follow it in the tail.
void mergeTail(Replica& replica, const std::filesystem::path& tail) {
  const std::optional<std::string> text = readWholeFile(tail);
  if (!text) return;
  for (const std::string& line : splitLines(*text)) {
    const Event event = storedEvent(line);
    if (mergeEvent(replica, event).change == Change::Added) releaseHeld(replica, event.album);
  }
}

Replica loadReplica(const std::filesystem::path& ledger) {
  Replica replica;
  const std::optional<std::string> text = readWholeFile(ledger);
  // Without a ledger the state starts from its defaults, serial and sequence 1, and the tail may
  // still hold events.
  if (!text) {
    mergeTail(replica, ledgerTail(ledger));
    return replica;
  }
  try {
    const json stored = json::parse(*text);
    replica.nextSerial = stored.at("serial").get<std::uint64_t>();
    replica.nextSequence = stored.at("sequence").get<std::uint64_t>();
    for (const auto& [id, album] : stored.at("albums").items())
      replica.albums[id] = {album.at(0).get<std::uint32_t>(), album.at(1).get<std::string>(), album.at(2).get<bool>(),
                            album.at(3).get<std::int32_t>()};
    // Put straight into the maps without mergeEntry, since these entries were merged before they
    // were written.
    for (const auto& line : stored.at("entries")) {
      const Event event = storedEvent(line.get<std::string>());
      (event.kind == EventKind::Vote ? replica.votes : replica.comments)[event.album][entryKey(event)] = event;
    }
    for (const auto& line : stored.at("held")) replica.held.push_back(storedEvent(line.get<std::string>()));
    for (const auto& line : stored.at("outbox")) replica.outbox.push_back(storedEvent(line.get<std::string>()));
    for (const auto& [address, origin] : stored.at("origins").items()) {
      OriginState& state = replica.origins[address];
      state.upTo = origin.at(0).get<std::uint64_t>();
      for (const auto& sequence : origin.at(1)) state.above.insert(sequence.get<std::uint64_t>());
      state.lastIn = origin.at(2).get<std::string>();
    }
    for (const auto& [address, link] : stored.at("links").items())
      replica.links[address] = {link.at(0).get<std::uint64_t>(), link.at(1).get<std::string>()};
    // Read with a default, unlike the fields above: a ledger without this key loads, with nothing
    // recorded as taken.
    replica.taken = stored.value("taken", std::string());
  } catch (const json::exception& error) {
    throw LeagueError(ledger.string() + " is damaged (" + error.what() + ")");
  }
  // Has to follow the ledger: a vote in the tail may be for an album that only the ledger holds,
  // and would be held if merged first.
  mergeTail(replica, ledgerTail(ledger));
  return replica;
}

namespace {

std::string ledgerText(const Replica& replica) {
  json albums = json::object(), origins = json::object(), links = json::object();
  for (const auto& [id, album] : replica.albums)
    albums[id] = json::array({album.version, album.fields, album.removed, album.number});
  json entries = json::array(), held = json::array(), outbox = json::array();
  // Only the events are written; loadReplica rebuilds the album and entry keys from them.
  for (const auto* kind : {&replica.votes, &replica.comments})
    for (const auto& [id, byCaller] : *kind)
      for (const auto& [key, event] : byCaller) entries.push_back(encodeEvent(event));
  for (const Event& event : replica.held) held.push_back(encodeEvent(event));
  for (const Event& event : replica.outbox) outbox.push_back(encodeEvent(event));
  for (const auto& [address, origin] : replica.origins) origins[address] = originJson(origin);
  for (const auto& [address, link] : replica.links) links[address] = json::array({link.lastSequence, link.lastOut});
  const json stored = {{"serial", replica.nextSerial},
                       {"sequence", replica.nextSequence},
                       {"albums", albums},
                       {"entries", entries},
                       {"held", held},
                       {"outbox", outbox},
                       {"origins", origins},
                       {"links", links},
                       {"taken", replica.taken}};
  return stored.dump() + "\n";
}

}  // namespace

void saveReplica(const Replica& replica, const std::filesystem::path& ledger) {
  // The ledger first, then the tail. Stopped between the two, the next load merges tail events the
  // ledger already holds, which changes nothing; the other way round, those events could be lost.
  replaceFile(ledger, ledgerText(replica), ledgerLocation);
  if (std::error_code error; std::filesystem::exists(ledgerTail(ledger), error))
    removeFile(ledgerTail(ledger), ledgerLocation);
}

std::filesystem::path ledgerTail(const std::filesystem::path& ledger) {
  return std::filesystem::path(ledger).replace_extension(".ldt");
}

std::string tailLines(const std::vector<Event>& events) {
  std::string lines;
  for (const Event& event : events) lines += encodeEvent(event) + "\n";
  return lines;
}

}  // namespace vinylorn::league
