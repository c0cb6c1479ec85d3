/*
 * Keeps music.dat, rating.dat and comments.dat in step with a replica of the league's albums,
 * votes and comments. numberAlbums ties albums to record numbers by comparing text bytes, and both
 * directions rest on it: collectLocalChanges turns what changed in the files into events, while
 * applyEvents carries given events into the files, together with the ledger's tail. A record
 * number can shift when a record is deleted, so the number stored with an album is only a first
 * guess, checked against the file under the locks.
 */
#include "league/data_view.h"

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "core/text.h"
#include "records/caller_name.h"
#include "records/comments.h"
#include "records/data_locks.h"
#include "records/ratings.h"
#include "records/renumbering.h"

namespace vinylorn::league {
namespace {

constexpr int leagueLocation = 950;
constexpr std::size_t textBytes = music::ratingCountOffset;  // what an album's fields fill
constexpr std::size_t eventsPerLock = 256;

LockedData lockAll(const std::filesystem::path& folder) {
  return LockedData(folder,
                    {{DataFile::Music, IfMissing::Create},
                     {DataFile::Ratings, IfMissing::Create},
                     {DataFile::Comments, IfMissing::Create}},
                    leagueLocation);
}

// The fields encoded as music.dat stores them and cut off before the votes, so that they compare
// byte for byte with a stored record. They must be fields that recordOfFields accepts, since its
// result is used unchecked.
std::string textsOf(const std::string& fields) {
  return encodeMusicRecord(*recordOfFields(fields)).substr(0, textBytes);
}

MusicRecord recordWithVotes(const Replica& replica, const std::string& album) {
  MusicRecord record = *recordOfFields(replica.albums.at(album).fields);
  const Totals totals = votesOf(replica, album);
  record.ratingCount = totals.count;
  record.ratingTotal = totals.total;
  return record;
}

// Index i holds the texts of record i + 1. The file is read in blocks of 256 records: 600 records
// come as 256, 256 and 88.
std::vector<std::string> allTexts(const RecordFile& music) {
  std::vector<std::string> texts;
  const std::int32_t count = musicRecordCount(music);
  std::string block;
  for (std::int32_t first = 1; first <= count; first += 256) {
    readMusicRecords(music, first, std::min<std::int32_t>(256, count - first + 1), block);
    for (std::size_t at = 0; at + music::recordSize <= block.size(); at += music::recordSize)
      texts.push_back(block.substr(at, textBytes));
  }
  return texts;
}

// Each record of a file of fixed records.
template <typename Visit>
void forEachStored(const RecordFile& file, std::size_t size, Visit visit) {
  // The division leaves out an incomplete record at the end of the file.
  const std::uint64_t count = file.length() / size;
  std::string block;
  for (std::uint64_t first = 0; first < count; first += 512) {
    file.readInto(first * size, static_cast<std::size_t>(std::min<std::uint64_t>(512, count - first) * size), block);
    // The view points into block, which the next read overwrites, so visit must copy whatever it
    // keeps.
    for (std::size_t at = 0; at + size <= block.size(); at += size) visit(std::string_view(block).substr(at, size));
  }
}

std::optional<std::int32_t> recordNumber(double stored) {
  const std::optional<std::int64_t> number = storedRecordNumber(stored);
  if (!number) return std::nullopt;
  return static_cast<std::int32_t>(*number);
}

// Record k with new texts and its votes as they are, music.dat replaced
// whole (as every edit replaces it, so a caller's album on screen is looked
// for again), read and written in one piece each.
void rewriteTexts(LockedData& data, std::int32_t k, const std::string& fields) {
  RecordFile& music = *data.file(DataFile::Music);
  std::string bytes = music.read(0, static_cast<std::size_t>(music.length()));
  const std::size_t at = static_cast<std::size_t>(k - 1) * music::recordSize;
  // Only the first textBytes of the record change; the rating count and total behind them stay.
  bytes.replace(at, textBytes, encodeMusicRecord(*recordOfFields(fields)).substr(0, textBytes));
  Replacement replacement(music.path(), leagueLocation);
  replacement.append(bytes);
  replacement.flush();
  // Hands the committed file to data, because collectLocalChanges may go on to restore albums in
  // music.dat under the same locks.
  data.replaced(DataFile::Music, replacement.commit());
}

// Record numbers count from 1. The cast comes before the multiplication, so that the product is
// formed in 64 bits.
std::uint64_t musicOffset(std::int32_t k) { return static_cast<std::uint64_t>(k - 1) * music::recordSize; }

std::string commentBytes(std::int32_t k, const Event& comment, const FtnAddress& self) {
  CommentRecord record;
  record.authorName = storedAuthor(comment, self);
  record.musicRecordNumber = k;
  record.lines = comment.lines;
  return encodeCommentRecord(record);
}

// The album put back as the league holds it, with its votes (this board's
// callers in rating.dat again, so none of them rates it twice) and comments,
// written as one step.
void restoreAlbum(const std::filesystem::path& folder, LockedData& data, Replica& replica, const std::string& album,
                  const FtnAddress& self) {
  // The album goes to the end of the file under a new number, so the records already there keep
  // theirs.
  const std::int32_t k = musicRecordCount(*data.file(DataFile::Music)) + 1;
  std::vector<FileWrite> writes = {
      {music::fileName, musicOffset(k), encodeMusicRecord(recordWithVotes(replica, album))}};
  replica.albums[album].number = k;
  // Rounded down to whole records, so that an incomplete one at the end is overwritten and the new
  // ones stay aligned.
  std::uint64_t votesEnd = data.file(DataFile::Ratings)->length() / rating::recordSize * rating::recordSize;
  // Votes of other boards get no entry in rating.dat; they count only in the totals that
  // recordWithVotes put into the record.
  if (const auto found = replica.votes.find(album); found != replica.votes.end())
    for (const auto& [key, vote] : found->second)
      if (vote.board == addressText(self)) {
        writes.push_back({rating::fileName, votesEnd, encodeRatingRecord({vote.caller, static_cast<double>(k)})});
        votesEnd += rating::recordSize;
      }
  std::uint64_t commentsEnd = data.file(DataFile::Comments)->length() / comments::recordSize * comments::recordSize;
  // Comments go back whatever board they came from, unlike the votes above.
  if (const auto found = replica.comments.find(album); found != replica.comments.end())
    for (const auto& [key, comment] : found->second) {
      writes.push_back({comments::fileName, commentsEnd, commentBytes(k, comment, self)});
      commentsEnd += comments::recordSize;
    }
  commitTogether(folder, data, {}, leagueLocation, writes);
}

// New votes of this board's callers: their names are in rating.dat, their
// ratings only in the album's total, so the total's growth is shared out
// among them (it is exact when one caller voted between two sends).
void collectVotes(const RecordFile& ratings, Replica& replica, const AlbumNumbers& numbers, const RecordFile& music,
                  const Board& board, LocalChanges& changes) {
  std::unordered_map<std::int32_t, std::vector<std::string>> votersOf;
  forEachStored(ratings, rating::recordSize, [&](std::string_view bytes) {
    const RatingRecord vote = decodeRatingRecord(bytes);
    if (const std::optional<std::int32_t> k = recordNumber(vote.musicRecordNumber))
      votersOf[*k].push_back(comparableCallerName(vote.voterName));
  });
  const std::string self = addressText(board.address);
  for (const auto& [album, k] : numbers.numberOf) {
    const auto voters = votersOf.find(k);
    if (voters == votersOf.end()) continue;
    std::vector<std::string> fresh;
    // The keys tested here, board address, "|" and comparable name, must have the form under which
    // the replica files its votes, or known voters would be taken for new ones.
    const auto& known = replica.votes[album];
    for (const std::string& name : voters->second)
      if (!name.empty() && !known.count(self + "|" + name) &&
          std::find(fresh.begin(), fresh.end(), name) == fresh.end())
        fresh.push_back(name);
    if (fresh.empty()) continue;
    const MusicRecord record = readMusicRecord(music, k);
    // What the record's total has gained over the votes in the replica. It must be worked out
    // before the new votes are merged, since they would then count on both sides.
    const int growth = static_cast<int>(record.ratingTotal) - votesOf(replica, album).total;
    const int share = growth / static_cast<int>(fresh.size());
    int rest = growth - share * static_cast<int>(fresh.size());
    for (const std::string& name : fresh) {
      // A growth of 11 among three new voters gives share 3 and rest 2, so the ratings are 4, 4
      // and 3. The clamp keeps each rating within 1 to 5 even when the growth does not fit the
      // number of voters; the ratings then do not add up to it.
      const int rating = std::clamp(share + (rest > 0 ? 1 : 0), 1, 5);
      if (rest > 0) --rest;
      Event vote{.kind = EventKind::Vote, .album = album, .board = self, .caller = name, .rating = rating};
      mergeEvent(replica, vote);
      changes.events.push_back(vote);
    }
  }
}

void collectComments(const RecordFile& file, Replica& replica, const AlbumNumbers& numbers, const Board& board,
                     LocalChanges& changes) {
  // numberOf turned round, to get from the record number in a comment to its album.
  std::unordered_map<std::int32_t, std::string> albumAt;
  for (const auto& [album, k] : numbers.numberOf) albumAt[k] = album;
  const std::string self = addressText(board.address);
  // Names as comments.dat shows them, with the board suffix for other boards, so that a comment
  // written there for another board's caller is not collected as a local one.
  std::map<std::string, std::set<std::string>> authorsOf;
  for (const auto& [album, byCaller] : replica.comments)
    for (const auto& [key, comment] : byCaller)
      authorsOf[album].insert(comparableCallerName(storedAuthor(comment, board.address)));
  forEachStored(file, comments::recordSize, [&](std::string_view bytes) {
    const CommentRecord comment = decodeCommentRecord(bytes);
    const std::optional<std::int32_t> k = recordNumber(comment.musicRecordNumber);
    const auto album = k ? albumAt.find(*k) : albumAt.end();
    const std::string name = comparableCallerName(comment.authorName);
    // The insert comes last, so that a name is noted only for a known album and a usable author.
    // It also lets just the first comment of an author on an album through; later ones in the file
    // are passed over.
    if (album == albumAt.end() || name.empty() || !authorsOf[album->second].insert(name).second) return;
    Event event{.kind = EventKind::Comment, .album = album->second, .board = self, .caller = name};
    for (std::size_t i = 0; i < 5; ++i) event.lines[i] = trimRight(comment.lines[i]);
    mergeEvent(replica, event);
    changes.events.push_back(event);
  });
}

// A sysop's edit changes a field or two and keeps the record where it was
// (or where a deletion before it moved it): the record of an album no
// longer found, when a record that is no album of the replica has its
// title or its artist as before; the one at its last number first.
std::optional<std::int32_t> editedRecord(const RecordFile& music, const AlbumState& state,
                                         const std::set<std::int32_t>& unassigned) {
  const MusicRecord before = *recordOfFields(state.fields);
  auto same = [&](std::int32_t k) {
    const MusicRecord now = readMusicRecord(music, k);
    return now.title == before.title || now.artist == before.artist;
  };
  // The test for membership also guards the read: a stored number that is no longer a free record
  // of this file is not looked at.
  if (unassigned.count(state.number) && same(state.number)) return state.number;
  // The set is ordered, so among several candidates the lowest record number wins.
  for (const std::int32_t k : unassigned)
    if (same(k)) return k;
  return std::nullopt;
}

// The board named in the album's id may edit and remove it; the coordinator may only remove it.
// The id must be one that originOf can read, since the result is used unchecked.
bool mayChange(const std::string& album, const Board& board, bool removal) {
  return *originOf(album) == board.address || (removal && board.coordinator);
}

// A batch's writes, held until they are made in one step with the ledger
// that records them (a toss killed part way then leaves the files and the
// ledger agreeing, so nothing of it is applied twice or lost); the batch
// reads music records through them.
struct PendingWrites {
  // The order by offset matters: pendingCount takes the last entry as the highest record.
  std::map<std::uint64_t, std::string> music;  // whole records by offset
  std::vector<FileWrite> comments;
  // Holds a usable offset only once putComment has queued the first comment.
  std::uint64_t commentsEnd = 0;
  bool empty() const { return music.empty() && comments.empty(); }
};

std::int32_t pendingCount(const RecordFile& music, const PendingWrites& pending) {
  const std::int32_t stored = musicRecordCount(music);
  if (pending.music.empty()) return stored;
  // With 10 records stored and record 12 pending this gives 12, so the next added album becomes
  // 13.
  return std::max(stored, static_cast<std::int32_t>(pending.music.rbegin()->first / music::recordSize + 1));
}

MusicRecord pendingRecord(const RecordFile& music, const PendingWrites& pending, std::int32_t k) {
  // The pending version goes first, so that a second vote in the batch builds on the first instead
  // of on the stored record.
  const auto found = pending.music.find(musicOffset(k));
  return found == pending.music.end() ? readMusicRecord(music, k) : decodeMusicRecord(found->second);
}

void putRecord(PendingWrites& pending, std::int32_t k, const MusicRecord& record) {
  // Overwrites an earlier pending write of the same record, so each record is written once per
  // batch.
  pending.music[musicOffset(k)] = encodeMusicRecord(record);
}

void putComment(PendingWrites& pending, const RecordFile& file, std::string bytes) {
  // The file does not grow while writes are pending, so its length is asked for once and the end
  // is then moved on by hand.
  if (pending.comments.empty()) pending.commentsEnd = file.length() / comments::recordSize * comments::recordSize;
  pending.comments.push_back({comments::fileName, pending.commentsEnd, std::move(bytes)});
  pending.commentsEnd += comments::recordSize;
}

// music.dat with the batch's writes and record k's new texts, as a
// replacement: every edit replaces the file, so a caller's album on screen
// is looked for again.
std::unique_ptr<Replacement> editedMusic(const RecordFile& music, PendingWrites& pending, std::int32_t k,
                                         const std::string& fields) {
  std::string bytes = music.read(0, static_cast<std::size_t>(music.length()));
  for (const auto& [offset, record] : pending.music) {
    // Albums added in this batch lie past the end of the stored file, which is therefore
    // lengthened first.
    if (bytes.size() < offset + music::recordSize) bytes.resize(offset + music::recordSize);
    bytes.replace(offset, music::recordSize, record);
  }
  // The replacement now contains these records; left in place, commitBatch would write them a
  // second time.
  pending.music.clear();
  // Must follow the pending records: one for the same k still has the old texts and would undo the
  // edit. Its votes lie behind textBytes and are kept.
  bytes.replace(musicOffset(k), textBytes, textsOf(fields));
  auto replacement = std::make_unique<Replacement>(music.path(), leagueLocation);
  replacement->append(bytes);
  return replacement;
}

// The events merged, appended to the ledger's tail.
FileWrite tailWrite(const std::filesystem::path& ledger, const std::vector<Event>& merged) {
  const std::filesystem::path tail = ledgerTail(ledger);
  std::error_code error;
  // The length is the offset to write at, so the lines are appended; a tail that does not exist
  // yet starts at 0.
  const std::uintmax_t length = std::filesystem::exists(tail, error) ? std::filesystem::file_size(tail) : 0;
  return {tail.filename().string(), length, tailLines(merged)};
}

// The batch's writes and the events it merged, as one step.
void commitBatch(const std::filesystem::path& folder, LockedData& data, PendingWrites& pending,
                 const std::unique_ptr<Replacement>& music, const std::vector<Event>& merged,
                 const std::filesystem::path& ledger) {
  // The bytes are moved out of pending, which must not be used after this call.
  std::vector<FileWrite> writes;
  for (auto& [offset, bytes] : pending.music) writes.push_back({music::fileName, offset, std::move(bytes)});
  for (FileWrite& write : pending.comments) writes.push_back(std::move(write));
  writes.push_back(tailWrite(ledger, merged));
  std::vector<std::pair<DataFile, Replacement*>> replacements;
  // When there is a replacement, editedMusic has emptied pending.music, so music.dat is either
  // replaced or written in place, not both.
  if (music) replacements.emplace_back(DataFile::Music, music.get());
  commitTogether(folder, data, replacements, leagueLocation, writes);
}

// The album's record deleted with its votes and comments in one step with
// the removal's line in the ledger's tail; looked for again when the files
// changed between finding the record and deleting it.
void removeAlbum(const std::filesystem::path& folder, Replica& replica, const Event& removal,
                 const std::filesystem::path& ledger) {
  // With no album to delete, the removal is only merged into the replica and the files stay as
  // they are.
  if (!albumPresent(replica, removal.album)) {
    mergeEvent(replica, removal);
    return;
  }
  const std::string texts = textsOf(replica.albums.at(removal.album).fields);
  // Given to deleteRecord so that it can tell whether record k still holds this album; the votes
  // are left out, as they may change in the meantime.
  const auto same = [&](const MusicRecord& record) { return encodeMusicRecord(record).substr(0, textBytes) == texts; };
  for (;;) {
    std::optional<std::int32_t> k;
    {
      // The inner block ends the life of data before deleteRecord is called, which is given the
      // folder and not these locks.
      LockedData data = lockAll(folder);
      const AlbumNumbers numbers = numberAlbums(*data.file(DataFile::Music), replica);
      if (const auto found = numbers.numberOf.find(removal.album); found != numbers.numberOf.end()) k = found->second;
    }
    // Ends when no record matches the album or when the deletion succeeded; otherwise the number
    // is looked up afresh.
    if (!k || deleteRecord(folder, *k, leagueLocation, same, {tailWrite(ledger, {removal})})) break;
  }
  // Merged only now, because numberAlbums passes over removed albums and would not have found the
  // record.
  mergeEvent(replica, removal);
}

}  // namespace

Replica settledLedger(const std::filesystem::path& folder, const std::filesystem::path& ledger) {
  // Comes before loading, so that the replica is read from the ledger as settling leaves it.
  settleRenumbering(folder, leagueLocation);
  return loadReplica(ledger);
}

// Works in two passes. First each album keeps its remembered number if the texts there still
// match; then the rest take the lowest free record with their texts. In one pass, an album that
// lost its place could take the record of another album with the same texts. Albums left over are
// unmatched, records left over unassigned. The numbers found are also stored in the replica.
AlbumNumbers numberAlbums(const RecordFile& music, Replica& replica) {
  AlbumNumbers numbers;
  numbers.file = music.identity();
  const std::vector<std::string> texts = allTexts(music);
  std::unordered_map<std::string, std::vector<std::int32_t>> recordsWith;
  for (std::size_t i = 0; i < texts.size(); ++i) recordsWith[texts[i]].push_back(static_cast<std::int32_t>(i + 1));
  // One entry more than there are records, because it is indexed by record numbers from 1.
  std::vector<bool> taken(texts.size() + 1, false);
  std::vector<std::pair<std::string, std::string>> rest;  // album, texts
  for (auto& [album, state] : replica.albums) {
    if (state.removed || state.fields.empty()) continue;
    std::string wanted = textsOf(state.fields);
    const std::int32_t k = state.number;
    if (k >= 1 && k <= static_cast<std::int32_t>(texts.size()) && !taken[k] && texts[k - 1] == wanted) {
      taken[k] = true;
      numbers.numberOf[album] = k;
    } else {
      rest.emplace_back(album, std::move(wanted));
    }
  }
  for (const auto& [album, wanted] : rest) {
    const auto found = recordsWith.find(wanted);
    // The empty iterator is only a filler: the test below checks found first and does not look at
    // free in that case.
    const auto free = found == recordsWith.end() ? std::vector<std::int32_t>::const_iterator()
                                                 : std::find_if(found->second.begin(), found->second.end(),
                                                                [&](std::int32_t k) { return !taken[k]; });
    if (found == recordsWith.end() || free == found->second.end()) {
      numbers.unmatched.push_back(album);
      continue;
    }
    taken[*free] = true;
    numbers.numberOf[album] = *free;
    replica.albums[album].number = *free;
  }
  for (std::int32_t k = 1; k <= static_cast<std::int32_t>(texts.size()); ++k)
    if (!taken[k]) numbers.unassigned.push_back(k);
  return numbers;
}

// The replica is taken by value because numberAlbums changes the numbers in it. Records without
// votes from other boards are missing from the result.
std::map<std::int32_t, int> otherBoardsVotes(const RecordFile& music, Replica replica, const FtnAddress& self) {
  const std::string board = addressText(self);
  std::map<std::int32_t, int> votes;
  for (const auto& [album, k] : numberAlbums(music, replica).numberOf)
    if (const auto found = replica.votes.find(album); found != replica.votes.end())
      for (const auto& [key, vote] : found->second)
        if (vote.board != board) ++votes[k];
  return votes;
}

std::string storedAuthor(const Event& comment, const FtnAddress& self) {
  const std::optional<FtnAddress> board = parseAddress(comment.board);
  if (!board || *board == self) return comment.caller;
  const std::string suffix = " @" + shortAddressText(*board);
  // The name is shortened, not the suffix, so the board stays readable: " @250/12" takes 8
  // characters from the width. An address from parseAddress gives at most 13, so the limit of 20
  // only guards the subtraction.
  return trimRight(leftPart(comment.caller, comments::authorNameWidth - std::min(suffix.size(), std::size_t{20}))) +
         suffix;
}

// Albums without a record are dealt with first: each is an edit if editedRecord finds its record,
// otherwise a removal. Only the records then still unassigned count as new albums; the other way
// round, an edit would look like a removal and an addition. Changes this board may not make are
// listed in refused and undone in the files at the end.
LocalChanges collectLocalChanges(const std::filesystem::path& folder, Replica& replica, const Board& board) {
  LocalChanges changes;
  LockedData data = lockAll(folder);
  const RecordFile& music = *data.file(DataFile::Music);
  AlbumNumbers numbers = numberAlbums(music, replica);
  std::set<std::int32_t> unassigned(numbers.unassigned.begin(), numbers.unassigned.end());
  std::vector<std::string> toRestore;
  std::vector<std::pair<std::int32_t, std::string>> toRewrite;
  const std::string self = addressText(board.address);
  for (const std::string& album : numbers.unmatched) {
    AlbumState& state = replica.albums[album];
    if (const std::optional<std::int32_t> edited = editedRecord(music, state, unassigned)) {
      // Claims the record, so that it is neither given to another album nor added as a new one
      // below.
      unassigned.erase(*edited);
      state.number = *edited;
      const std::string fields = albumFields(readMusicRecord(music, state.number));
      if (mayChange(album, board, false)) {
        Event edit{.kind = EventKind::Album, .album = album, .version = state.version + 1, .fields = fields};
        mergeEvent(replica, edit);
        changes.events.push_back(edit);
        numbers.numberOf[album] = state.number;
      } else {
        toRewrite.emplace_back(state.number, state.fields);
        // The number is noted for a refused edit too, so that new votes and comments on the album
        // are still collected.
        numbers.numberOf[album] = state.number;
        changes.refused.push_back("the edit of album " + album + " (record " + std::to_string(state.number) +
                                  "): only its origin board may edit it; its fields are put back");
      }
    } else if (mayChange(album, board, true)) {
      Event removal{.kind = EventKind::Removal, .album = album, .board = self};
      mergeEvent(replica, removal);
      changes.events.push_back(removal);
    } else {
      toRestore.push_back(album);
      changes.refused.push_back("the removal of album " + album +
                                ": only its origin board or the coordinator may remove it; it is put back");
    }
  }
  for (const std::int32_t k : unassigned) {
    // The serial is used up here, so that each new album gets an id of its own under this board's
    // address.
    const std::string album = globalId(board.address, replica.nextSerial++);
    Event added{
        .kind = EventKind::Album, .album = album, .version = 1, .fields = albumFields(readMusicRecord(music, k))};
    mergeEvent(replica, added);
    replica.albums[album].number = k;
    numbers.numberOf[album] = k;
    changes.events.push_back(added);
  }
  // Runs after the new albums have their numbers, so that their votes and comments are collected
  // as well.
  collectVotes(*data.file(DataFile::Ratings), replica, numbers, music, board, changes);
  collectComments(*data.file(DataFile::Comments), replica, numbers, board, changes);
  // Left until the collecting is done, because rewriting replaces music.dat while the collectors
  // still read through the reference taken above.
  for (const auto& [k, fields] : toRewrite) rewriteTexts(data, k, fields);
  for (const std::string& album : toRestore) restoreAlbum(folder, data, replica, album, board.address);
  return changes;
}

// Works through the events in order, in batches that each hold the locks once. A batch ends after
// eventsPerLock events, after an edit, or before a removal, which removeAlbum handles alone. 600
// votes are thus taken as 256, 256 and 88.
void applyEvents(const std::filesystem::path& folder, Replica& replica, const std::vector<Event>& events,
                 const Board& board, const std::filesystem::path& ledger) {
  std::deque<Event> waiting(events.begin(), events.end());
  std::optional<AlbumNumbers> numbers;
  while (!waiting.empty()) {
    if (waiting.front().kind == EventKind::Removal) {
      removeAlbum(folder, replica, waiting.front(), ledger);
      waiting.pop_front();
      // The deletion may have moved other records, so the numbers are worked out again for the
      // next batch.
      numbers.reset();
      continue;
    }
    LockedData data = lockAll(folder);
    RecordFile& music = *data.file(DataFile::Music);
    // The numbers are reused from batch to batch as long as music.dat is still the same file.
    if (!numbers || numbers->file != music.identity()) numbers = numberAlbums(music, replica);
    PendingWrites pending;
    std::unique_ptr<Replacement> edited;
    std::vector<Event> merged;
    // The held votes and comments of an album just added go in the same
    // step as the album: the ledger holds them no longer.
    std::size_t released = 0;
    // Released events keep the batch open beyond eventsPerLock, so that none of them is left for a
    // later step. An edit ends it at once, because the replacement already holds the music writes
    // made so far.
    for (std::size_t done = 0; !waiting.empty() && !edited &&
                               (released > 0 || (done < eventsPerLock && waiting.front().kind != EventKind::Removal));
         ++done) {
      const Event event = std::move(waiting.front());
      waiting.pop_front();
      if (released > 0) --released;
      // The replica decides first; the files are touched only according to the change it reports.
      const Merged result = mergeEvent(replica, event);
      if (result.change != Change::None) merged.push_back(event);
      const auto found = numbers->numberOf.find(event.album);
      const std::optional<std::int32_t> k =
          found == numbers->numberOf.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
      switch (result.change) {
        case Change::Added: {
          // Counts albums added earlier in the batch, which are not in the file yet.
          const std::int32_t at = pendingCount(music, pending) + 1;
          putRecord(pending, at, recordWithVotes(replica, event.album));
          replica.albums[event.album].number = at;
          // Lets the later events of this batch, the released ones among them, find the new
          // record.
          numbers->numberOf[event.album] = at;
          for (Event& held : releaseHeld(replica, event.album)) {
            // Put at the front, so that they are taken next, ahead of the events already waiting.
            waiting.push_front(std::move(held));
            ++released;
          }
          break;
        }
        case Change::Edited:
          // An album without a record here is changed only in the replica; votes and comments
          // below are treated alike.
          if (k) edited = editedMusic(music, pending, *k, event.fields);
          break;
        case Change::Voted:
          if (k) {
            MusicRecord record = pendingRecord(music, pending, *k);
            record.ratingCount += result.countDelta;
            record.ratingTotal += result.ratingDelta;
            putRecord(pending, *k, record);
          }
          break;
        case Change::Commented:
          if (k) putComment(pending, *data.file(DataFile::Comments), commentBytes(*k, event, board.address));
          break;
        // Nothing to write: removals are taken out before the batch, and a held event waits in the
        // replica for its album.
        case Change::Removed:
        case Change::None:
        case Change::Held:
          break;
      }
    }
    if (!pending.empty() || edited) commitBatch(folder, data, pending, edited, merged, ledger);
    // The batch itself replaced music.dat without moving a record, so the numbers stay valid and
    // only the file's identity is brought up to date.
    if (edited) numbers->file = data.file(DataFile::Music)->identity();
  }
}

}  // namespace vinylorn::league
