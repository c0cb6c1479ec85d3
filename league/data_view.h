// The data files as the door keeps them, seen through the replica: which
// record is which album, what this board's callers and sysop changed since
// the last send, and the league's changes written into the files under the
// door's own locks and lock order.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "league/address.h"
#include "league/events.h"
#include "league/replica.h"
#include "platform/files.h"

namespace vinylorn::league {

// The ledger as it stands once a step killed part way is finished: it
// changes in one step with the data files, and the next lock of music.dat
// finishes such a step.
Replica settledLedger(const std::filesystem::path& folder, const std::filesystem::path& ledger);

// Record numbers differ between boards and move when a record is deleted,
// so albums are found by their fields, the number last seen breaking ties
// between albums with the same fields.
struct AlbumNumbers {
  FileIdentity file;  // the music.dat they hold for
  std::map<std::string, std::int32_t> numberOf;
  std::vector<std::string> unmatched;    // present in the replica, no record found
  std::vector<std::int32_t> unassigned;  // records that are no album of the replica
};
AlbumNumbers numberAlbums(const RecordFile& music, Replica& replica);

// The votes from other boards on each record of music.dat (by its number):
// they are in the albums' rating figures, but not in rating.dat.
std::map<std::int32_t, int> otherBoardsVotes(const RecordFile& music, Replica replica, const FtnAddress& self);

// A comment from another board is stored under its caller's name with the
// board's net/node after it, so it is told from a caller of this board.
std::string storedAuthor(const Event& comment, const FtnAddress& self);

struct Board {
  FtnAddress address;
  bool coordinator = false;
};

struct LocalChanges {
  std::vector<Event> events;
  // Changes this board may not make, undone in the data files.
  std::vector<std::string> refused;
};

// What the board's callers and sysop changed since the last send (new
// albums, votes, comments; edits and removals of the board's own albums, or
// of any album on the coordinator), merged into the replica. An edit or
// removal of another board's album is put back as the league holds it.
LocalChanges collectLocalChanges(const std::filesystem::path& folder, Replica& replica, const Board& board);

// The events merged into the replica and what they change written into the
// data files, a few hundred at a time under the door's locks so callers
// keep working meanwhile; each step's writes and the ledger (in the folder)
// that records them change together, so a process killed part way leaves
// them agreeing and the same events applied again change nothing twice.
void applyEvents(const std::filesystem::path& folder, Replica& replica, const std::vector<Event>& events,
                 const Board& board, const std::filesystem::path& ledger);

}  // namespace vinylorn::league
