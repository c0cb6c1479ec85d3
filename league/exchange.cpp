/*
 * Carries a board's changes to the rest of the league and takes in theirs. Sending collects local
 * changes, packs them into signed and numbered packets, spools one copy per link and then hands
 * the spool to the mailer; tossing checks each inbound packet, applies its events and, on the
 * coordinator, spools it onward. Both hold one lock per board and work on the replica loaded from
 * the ledger, which records sequence numbers, packets taken and changes not yet sent. The order of
 * spooling, saving the ledger and removing files is what lets a killed run be repeated.
 * openMembership must succeed first, as the rest works from the Membership it returns.
 */
#include "league/exchange.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "core/text.h"
#include "league/data_view.h"
#include "league/outbound.h"
#include "league/packet.h"
#include "league/signing.h"
#include "platform/files.h"

namespace vinylorn::league {
namespace {

constexpr int exchangeLocation = 970;
constexpr std::size_t packetBudget = maxPacketBody - 64 * 1024;  // room for the last line

// One send or toss at a time per board.
FileLock exclusiveUse(const LeagueFile& league) {
  RecordFile file(league.busyLock(), exchangeLocation);
  return file.lock();
}

// A board whose ledger is gone would take every record for a new listing
// and number its packets from 1 again, which the others refuse as replays.
Replica loadLedger(const LeagueFile& league) {
  std::error_code error;
  // The log is read just when the ledger is not there. No ledger and no " sent " in the log is a
  // board that has not sent yet, which may start from nothing. The word must stay the one
  // sendChanges writes after the time, or this test finds nothing.
  const std::optional<std::string> log =
      std::filesystem::exists(league.ledger(), error) ? std::nullopt : readWholeFile(league.log());
  if (log && log->find(" sent ") != std::string::npos)
    throw LeagueError(league.ledger().string() + " is missing, but " + league.log().string() +
                      " shows packets this board sent: put the ledger back from a backup before sending or tossing");
  return settledLedger(league.folder, league.ledger());
}

Board boardOf(const Membership& membership) {
  return {membership.league.address, membership.league.role == Role::Coordinator};
}

Outbound outboundOf(const LeagueFile& league) { return {league.outbound, league.address.zone, league.flowExtension}; }

// A folder per link ("21-1-200"), as packets for several links share a name.
std::filesystem::path spoolFor(const LeagueFile& league, const FtnAddress& link) {
  std::string name = addressText(link);
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == ':' || c == '/' || c == '.'; }, '-');
  return league.spool() / name;
}

void writeLog(const LeagueFile& league, const std::string& now, const std::string& line) {
  appendToFile(league.log(), now + " " + line + "\n", exchangeLocation);
}

// Hands every packet waiting in a link's spool folder to the mailer.
bool handOver(const LeagueFile& league, const FtnAddress& link) {
  const std::filesystem::path spool = spoolFor(league, link);
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // A spool folder that does not exist yet sets the error code and yields no entries, which counts
  // as nothing to hand over.
  for (const auto& entry : std::filesystem::directory_iterator(spool, error))
    if (entry.path().extension() == packetExtension) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // An empty spool is a success. False from here makes sendChanges list the link as busy; files
  // still in the folder are picked up by the next call for that link.
  return files.empty() || attachFiles(outboundOf(league), link, files);
}

// A packet spooled twice under one name replaces itself, so a run repeated after being killed does
// not queue a second copy.
void spoolPacket(const LeagueFile& league, const FtnAddress& link, const std::string& name, const std::string& bytes) {
  const std::filesystem::path spool = spoolFor(league, link);
  std::filesystem::create_directories(spool);
  replaceFile(spool / name, bytes, exchangeLocation);
}

// Fills packets in event order and opens a new one when the next line would pass the budget,
// counting one byte more than the line's length. The result has at least one packet even for no
// events, so sendChanges tests for that before calling.
std::vector<std::vector<std::string>> packetsOf(const std::vector<Event>& events) {
  std::vector<std::vector<std::string>> packets(1);
  std::size_t size = 0;
  for (const Event& event : events) {
    std::string line = encodeEvent(event);
    if (size + line.size() + 1 > packetBudget) {
      packets.emplace_back();
      size = 0;
    }
    size += line.size() + 1;
    packets.back().push_back(std::move(line));
  }
  return packets;
}

// Only an album's origin board lists and edits it; it or the coordinator
// removes it; votes and comments come from the callers' own board.
void checkAuthority(const Membership& membership, const FtnAddress& origin, const std::vector<Event>& events) {
  const std::string sender = addressText(origin);
  for (const Event& event : events) {
    // Relies on an album id that has an origin, which decodeEvent demands of each line it accepts.
    // As an example, 21:1/200 may send a removal of 21:1/300#4 in its own name just when it is the
    // coordinator.
    const bool own = *originOf(event.album) == origin;
    const bool allowed = event.kind == EventKind::Album ? own
                         : event.kind == EventKind::Removal
                             ? event.board == sender && (own || origin == membership.league.coordinator)
                             : event.board == sender;
    // One event out of bounds refuses the whole packet. The event is cut to 80 characters to keep
    // the log line short.
    if (!allowed) throw PacketRefused("an event that " + sender + " may not send: " + encodeEvent(event).substr(0, 80));
  }
}

// The first file keeps its name and later ones of that name get ".2", ".3" and so on, so earlier
// evidence is not overwritten.
std::filesystem::path quarantinePath(const LeagueFile& league, const std::filesystem::path& file) {
  std::filesystem::create_directories(league.quarantine());
  std::filesystem::path target = league.quarantine() / file.filename();
  for (int n = 2; std::filesystem::exists(target); ++n)
    target = league.quarantine() / (file.filename().string() + "." + std::to_string(n));
  return target;
}

void quarantine(const LeagueFile& league, const std::filesystem::path& file) {
  const std::filesystem::path target = quarantinePath(league, file);
  std::error_code error;
  std::filesystem::rename(file, target, error);
  // A rename can fail, for instance between two volumes. The copy comes before the removal, so if
  // copying throws, the inbound file is still there.
  if (error) {
    std::filesystem::copy_file(file, target);
    std::filesystem::remove(file);
  }
}

// A packet that has passed the tests of acceptPacket, with its origin parsed and its events
// decoded so that tossing need not do either again.
struct Accepted {
  Packet packet;
  FtnAddress origin;
  std::vector<Event> events;
};

// Joins file name and signature so that the same packet arriving under another file name does not
// match and is treated as a replay.
std::string takenMark(const std::filesystem::path& file, const Packet& packet) {
  return file.filename().string() + " " + hexText(packet.header.signature);
}

// Every test a packet must pass before anything of it is applied; nullopt
// for the very packet file the last toss took but was killed before it
// removed.
std::optional<Accepted> acceptPacket(const Membership& membership, const Replica& replica,
                                     const std::filesystem::path& file) {
  // The order matters: until the signature holds, the header is just a claim. The origin is
  // therefore used first to find the public key, and the sequence number and events are looked at
  // after the signature test.
  Packet packet = readPacketFile(file);
  const PacketHeader& header = packet.header;
  if (header.league != membership.league.league) throw PacketRefused("of another league, \"" + header.league + "\"");
  const std::optional<FtnAddress> origin = parseAddress(header.origin);
  if (!origin) throw PacketRefused("origin \"" + header.origin + "\" is no address");
  const RosterBoard* board = membership.roster.find(*origin);
  if (!board) throw PacketRefused("from " + header.origin + ", which is not on the roster");
  if (*origin == membership.league.address) throw PacketRefused("this board's own packet came back");
  if (!packetSignedBy(packet, board->publicKey)) throw PacketRefused("bad signature: not signed by " + header.origin);
  if (const auto known = replica.origins.find(header.origin);
      known != replica.origins.end() && known->second.seen(header.sequence)) {
    // The toss saves the ledger before it removes the file, so a run killed in between leaves a
    // packet already marked as seen. The mark tells that leftover from a real replay, and the
    // caller then just removes the file.
    if (replica.taken == takenMark(file, packet)) return std::nullopt;
    throw PacketRefused("replay: packet " + std::to_string(header.sequence) + " of " + header.origin +
                        " was taken before");
  }
  std::vector<Event> events = packetEvents(packet);
  checkAuthority(membership, *origin, events);
  return Accepted{std::move(packet), *origin, std::move(events)};
}

// Members do not forward, and a packet that has reached the hop limit goes no further. The origin
// is left out, as acceptPacket would refuse a board's own packet there. The report counts copies,
// so one packet for three links adds three.
void forward(const Membership& membership, const Accepted& accepted, TossReport& report) {
  if (membership.league.role != Role::Coordinator || accepted.packet.header.hops >= membership.league.hopLimit) return;
  const std::string bytes = forwardedPacket(accepted.packet);
  const std::string name = packetFileName(accepted.origin, accepted.packet.header.sequence);
  for (const FtnAddress& link : linksOf(membership)) {
    if (link == accepted.origin) continue;
    spoolPacket(membership.league, link, name, bytes);
    ++report.forwarded;
  }
}

// The events of this board as the replica holds them now.
std::vector<Event> ownEvents(const Replica& replica, const Board& board) {
  const std::string self = addressText(board.address);
  std::vector<Event> events;
  for (const auto& [album, state] : replica.albums) {
    // An own album goes out as a listing or as a removal, and an own one without fields is
    // skipped, since there is nothing to list. The coordinator also repeats removals of other
    // boards' albums, under its own address, which checkAuthority allows it.
    const bool own = *originOf(album) == board.address;
    if (state.removed && (own || board.coordinator))
      events.push_back({.kind = EventKind::Removal, .album = album, .board = self});
    else if (!state.removed && own && !state.fields.empty())
      events.push_back({.kind = EventKind::Album, .album = album, .version = state.version, .fields = state.fields});
  }
  // Votes and comments are chosen by the acting board, not by the album's origin, because a caller
  // here may vote on an album from elsewhere.
  for (const auto* entries : {&replica.votes, &replica.comments})
    for (const auto& [album, byCaller] : *entries)
      for (const auto& [key, event] : byCaller)
        if (event.board == self) events.push_back(event);
  return events;
}

std::vector<std::filesystem::path> inboundPackets(const LeagueFile& league) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // The extension is compared in lower case, so files whose names arrive in capitals are found
  // too.
  for (const auto& entry : std::filesystem::directory_iterator(league.inbound, error))
    if (entry.is_regular_file() && lowerCase(entry.path().extension().string()) == packetExtension)
      files.push_back(entry.path());
  // An inbound folder that cannot be opened is an error here; otherwise a wrong path would look
  // like a day without mail.
  if (error) throw LeagueError("cannot read the inbound " + league.inbound.string() + ": " + error.message());
  // Directory order is unspecified; sorting makes the packets be taken in the order of their
  // names.
  std::sort(files.begin(), files.end());
  return files;
}

// A folder that does not exist counts as empty, so status can be printed before the first packet
// was spooled or quarantined.
std::size_t filesIn(const std::filesystem::path& folder) {
  std::error_code error;
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) count += entry.is_regular_file() ? 1 : 0;
  return count;
}

}  // namespace

// Builds trust in steps: the league file gives the coordinator's key, that key verifies the
// roster, and the roster must list this board with the public key that belongs to its secret one.
// No league file gives nullopt, while anything missing or mismatched after that throws.
std::optional<Membership> openMembership(const std::filesystem::path& folder) {
  std::optional<LeagueFile> league = readLeagueFile(folder);
  if (!league) return std::nullopt;
  const std::optional<std::string> rosterText = readWholeFile(league->roster());
  if (!rosterText)
    throw LeagueError("no roster " + league->roster().string() + " (the coordinator signs it with net roster sign)");
  Roster roster = verifiedRoster(*rosterText, league->league, league->coordinatorKey);
  const std::optional<std::string> keyText = readWholeFile(league->secretKey());
  if (!keyText) throw LeagueError("no key " + league->secretKey().string() + " (net keygen makes it)");
  const std::optional<std::string> key = bytesOfHex(keyLine(*keyText), secretKeySize);
  if (!key) throw LeagueError(league->secretKey().string() + " holds no secret key");
  const RosterBoard* self = roster.find(league->address);
  if (!self) throw LeagueError("this board, " + addressText(league->address) + ", is not on the roster");
  // Other boards check packets against the roster's key, so with a different secret key here each
  // packet sent would be refused as badly signed.
  if (self->publicKey != publicKeyOf(*key))
    throw LeagueError("the roster has another public key for " + addressText(league->address) + " than league.key's");
  // The pointer self refers into the roster and must not be used once the roster is moved.
  return Membership{std::move(*league), std::move(roster), *key};
}

// The league is a star: a member talks to the coordinator alone, and the coordinator to each other
// board on the roster. This is why forward has work to do just on the coordinator.
std::vector<FtnAddress> linksOf(const Membership& membership) {
  if (membership.league.role == Role::Member) return {membership.league.coordinator};
  std::vector<FtnAddress> links;
  for (const RosterBoard& board : membership.roster.boards)
    if (board.address != membership.league.address) links.push_back(board.address);
  return links;
}

// Runs even when nothing changed, since packets left over from a busy link still have to be handed
// over. With everything set, the board's full present state is sent along with the new changes.
SendReport sendChanges(const Membership& membership, const std::string& now, bool everything) {
  const LeagueFile& league = membership.league;
  const FileLock exclusive = exclusiveUse(league);
  Replica replica = loadLedger(league);
  const LocalChanges changes = collectLocalChanges(league.folder, replica, boardOf(membership));
  for (const std::string& refusal : changes.refused) writeLog(league, now, "refused " + refusal);
  // The outbox holds changes that earlier tosses collected but did not send. They are older, so
  // they go ahead of what was collected just now.
  std::vector<Event> events = std::move(replica.outbox);
  replica.outbox.clear();
  events.insert(events.end(), changes.events.begin(), changes.events.end());
  // A full send stands in for all earlier packets: with 8 as the next number it supersedes up to
  // 7, and a receiver stops waiting for those it missed. Zero means it replaces none. The value is
  // taken before the loop raises nextSequence, so all packets of one full send carry the same one.
  const std::uint64_t supersedes = everything ? replica.nextSequence - 1 : 0;
  if (everything) {
    const std::vector<Event> own = ownEvents(replica, boardOf(membership));
    events.insert(events.end(), own.begin(), own.end());
  }
  SendReport report;
  report.events = events.size();
  report.refused = changes.refused;
  if (!events.empty())
    for (const std::vector<std::string>& lines : packetsOf(events)) {
      // The number belongs to the packet, not to the link: each link gets the same bytes under the
      // same name.
      const std::uint64_t sequence = replica.nextSequence++;
      const std::string bytes =
          buildPacket(league.league, addressText(league.address), sequence, lines, membership.secretKey, supersedes);
      const std::string name = packetFileName(league.address, sequence);
      for (const FtnAddress& link : linksOf(membership)) {
        spoolPacket(league, link, name, bytes);
        replica.links[addressText(link)] = {sequence, now};
      }
      report.packets.push_back(name);
      writeLog(league, now, "sent " + name + ": " + std::to_string(lines.size()) + " events");
    }
  // Saved before the handover. If a packet went out first and the run was then killed, the next
  // send could give its number to other events, which the receivers would refuse as a replay.
  saveReplica(replica, league.ledger());
  for (const FtnAddress& link : linksOf(membership))
    if (!handOver(league, link)) report.busy.push_back(addressText(link));
  return report;
}

// Each packet is handled on its own: a refused one goes to quarantine and the loop carries on,
// while other errors end the toss and leave the remaining files in the inbound for the next.
TossReport tossInbound(const Membership& membership, const std::string& now) {
  const LeagueFile& league = membership.league;
  const FileLock exclusive = exclusiveUse(league);
  Replica replica = loadLedger(league);
  TossReport report;
  const std::vector<std::filesystem::path> files = inboundPackets(league);
  if (files.empty()) return report;
  // What changed here first, so that every record is an album the replica
  // knows as it is now before the league's changes are written into it.
  LocalChanges changes = collectLocalChanges(league.folder, replica, boardOf(membership));
  for (const std::string& refusal : changes.refused) writeLog(league, now, "refused " + refusal);
  report.refused = std::move(changes.refused);
  // Tossing sends nothing, so local changes wait in the outbox for the next send. They are already
  // merged into the replica and would not be found as changes a second time, hence the save before
  // the first packet is touched.
  replica.outbox.insert(replica.outbox.end(), changes.events.begin(), changes.events.end());
  saveReplica(replica, league.ledger());
  for (const std::filesystem::path& file : files) {
    try {
      const std::optional<Accepted> taken = acceptPacket(membership, replica, file);
      if (!taken) {
        removeFile(file, exchangeLocation);
        writeLog(league, now,
                 "removed " + file.filename().string() + ": taken by a toss that ended before it removed it");
        continue;
      }
      const Accepted& accepted = *taken;
      // Works through the events and writes the ledger as it goes, before the sequence number
      // counts as taken. A run killed up to the save below therefore meets the packet as new and
      // applies it again, which changes nothing twice.
      applyEvents(league.folder, replica, accepted.events, boardOf(membership), league.ledger());
      OriginState& origin = replica.origins[accepted.packet.header.origin];
      origin.take(accepted.packet.header.sequence);
      origin.supersede(accepted.packet.header.supersedes);
      origin.lastIn = now;
      replica.taken = takenMark(file, accepted.packet);
      // Done before the save, so a run killed in between forwards again under the same names. The
      // other way round, the packet would count as taken and the other links would not get it.
      forward(membership, accepted, report);
      saveReplica(replica, league.ledger());
      // Removed after the ledger holds the number and the mark. Removing it first could lose the
      // packet's record for good, leaving a gap that no file fills.
      removeFile(file, exchangeLocation);
      ++report.packets;
      report.events += accepted.events.size();
      writeLog(league, now,
               "took " + file.filename().string() + " from " + accepted.packet.header.origin + ": " +
                   std::to_string(accepted.events.size()) + " events" +
                   (origin.gaps().empty() ? "" : "; missing from it: " + origin.gaps()));
    } catch (const PacketRefused& refused) {
      quarantine(league, file);
      report.quarantined.push_back(file.filename().string() + ": " + refused.what());
      writeLog(league, now, "quarantined " + file.filename().string() + ": " + refused.what());
    }
  }
  if (report.forwarded)
    for (const FtnAddress& link : linksOf(membership)) handOver(league, link);
  return report;
}

// Reads the ledger through settledLedger, without the lock that sending and tossing hold and
// without loadLedger's test of the log.
void printStatus(const Membership& membership, std::ostream& out) {
  const LeagueFile& league = membership.league;
  const Replica replica = settledLedger(league.folder, league.ledger());
  out << "League " << league.league << ", board " << addressText(league.address) << " ("
      << (league.role == Role::Coordinator ? "coordinator" : "member") << ")\n";
  for (const FtnAddress& link : linksOf(membership)) {
    const std::string address = addressText(link);
    const auto sent = replica.links.find(address);
    out << "link " << address << ": " << filesIn(spoolFor(league, link)) << " packets waiting to go; last out "
        << (sent == replica.links.end()
                ? std::string("none")
                : "#" + std::to_string(sent->second.lastSequence) + " at " + sent->second.lastOut)
        << "\n";
  }
  for (const RosterBoard& board : membership.roster.boards) {
    const std::string address = addressText(board.address);
    if (board.address == league.address) continue;
    const auto in = replica.origins.find(address);
    if (in == replica.origins.end()) {
      out << "from " << address << " (" << board.name << "): nothing yet\n";
      continue;
    }
    const std::string gaps = in->second.gaps();
    out << "from " << address << " (" << board.name << "): last in at " << in->second.lastIn << ", every packet up to #"
        << in->second.upTo
        << (gaps.empty() ? "" : "; missing: " + gaps + " (its sysop's net send --all makes up for them)") << "\n";
  }
  out << replica.held.size() << " events held for albums not yet here; " << filesIn(league.quarantine())
      << " packets in quarantine (" << league.quarantine().string() << ", the reasons in " << league.log().string()
      << ")\n";
  std::vector<std::string> refused;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(league.quarantine(), error))
    refused.push_back(entry.path().filename().string());
  std::sort(refused.begin(), refused.end());
  for (const std::string& name : refused) out << "  " << name << "\n";
}

// Compares two digests line by line, keyed by the text before the first blank, so the order of
// their lines does not matter. The result is true just when each origin named on either side has
// the same line on both.
bool checkDigest(const Replica& replica, const std::string& theirs, std::ostream& out) {
  std::map<std::string, std::string> mine, other;
  for (const std::string& line : digestLines(replica)) mine[line.substr(0, line.find(' '))] = line;
  for (const std::string& raw : splitLines(theirs)) {
    const std::string line = trim(raw);
    if (!line.empty()) other[line.substr(0, line.find(' '))] = line;
  }
  // The union of both sides, so an origin that one board has not heard of shows up as differing
  // instead of being passed over.
  std::set<std::string> origins;
  for (const auto& [origin, line] : mine) origins.insert(origin);
  for (const auto& [origin, line] : other) origins.insert(origin);
  bool agree = true;
  for (const std::string& origin : origins) {
    // The counts come first because looking up a missing key with [] would insert an empty line
    // for it.
    const bool same = mine.count(origin) && other.count(origin) && mine[origin] == other[origin];
    agree = agree && same;
    out << origin << ": " << (same ? "agrees" : "differs") << "\n";
  }
  return agree;
}

}  // namespace vinylorn::league
