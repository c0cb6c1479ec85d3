// The data files an operation changes, locked together in one order, and
// the journal that lets a renumbering of several files finish after its
// process was killed between their renames.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"
#include "records/music_record.h"

namespace vinylorn {

// In the order they are locked.
enum class DataFile { Music, Ratings, Comments };
inline constexpr std::size_t dataFileCount = 3;

const char* fileNameOf(DataFile file);

enum class IfMissing { Create, Skip };
struct DataFileUse {
  DataFile file;
  IfMissing missing;
};

// "vinylorn.jnl": the files a renumbering is renaming into place, one name
// a line. It exists only while the renaming goes on, with every new file
// complete on the disk beside its old one as NAME.$$$. A line "NAME OFFSET
// HEX" is a write into a file of the folder, made before the renames.
inline constexpr const char* journalName = "vinylorn.jnl";

// The files held locked until destroyed. music.dat is always locked first
// (skipped when missing unless it is asked to be created), then the others
// in the order of DataFile, so two operations never wait on each other. A
// journal found under music.dat's lock is the trace of a renumbering whose
// process died part way: its renames are completed before anything else.
class LockedData {
 public:
  LockedData(const std::filesystem::path& folder, std::initializer_list<DataFileUse> files, int location);

  // The file under its lock, or nullptr when it was missing and skipped.
  RecordFile* file(DataFile which);
  // The new file of a Replacement, still locked, in place of the old one;
  // both stay locked until the whole operation ends.
  void replaced(DataFile which, LockedFile now);
  // True when a journal was found and its renames finished on the way in.
  bool finishedJournal() const { return finishedJournal_; }

 private:
  std::array<std::optional<LockedFile>, dataFileCount> held_;
  std::vector<LockedFile> old_;
  bool finishedJournal_ = false;
};

// For readers, which take no lock: while a journal is there, the data files
// are between two states, so the reader waits for music.dat's lock, under
// which the renumbering ends or its renames are finished. Without a journal
// (almost always) this costs one look at the folder.
void settleRenumbering(const std::filesystem::path& folder, int location);

// The scratch files a rewrite of a data file, trivia.dat or the journal
// writes (NAME.$$$), those of them that exist. Under the locks of the data
// files (and trivia.dat's) no live process writes one, so any found then is
// left by a process that ended part way.
std::vector<std::filesystem::path> scratchFilesIn(const std::filesystem::path& folder);

// The entries file of the shown album (rating.dat or comments.dat) locked
// with music.dat, both created when missing, and the album's number now
// (currentNumberOf); no number when the album is gone.
struct LockedAlbum {
  LockedData data;
  std::optional<std::int32_t> number;
};
LockedAlbum lockShownAlbum(const std::filesystem::path& folder, const ShownRecord& shown, DataFile entries,
                           int location);

// What to tell the sysop when others than the owner and the group may
// write in the data folder: anyone who can may point its data files
// anywhere. nullopt for a folder that is safe.
std::optional<std::string> unsafeFolderWarning(const std::filesystem::path& folder);

// What to tell the sysop at start-up when the data files cannot be written
// (a read-only mount, file modes): callers can browse and search, but their
// votes, comments and listings are refused. nullopt when they can.
std::optional<std::string> readOnlyDataWarning(const std::filesystem::path& folder);

// Bytes written over part of a file of the folder, or after its end: a
// locked data file, or another file kept in step with the data files (a
// program's own record of what it wrote into them), named by its file name.
struct FileWrite {
  std::string name;
  std::uint64_t offset = 0;
  std::string bytes;
};

// Makes the writes, then renames flushed replacements of data files into
// place, as one step: the journal holds every write and names every file
// first, so that a process killed part way leaves the next LockedData to
// make the rest. A single write or rename goes without one.
void commitTogether(const std::filesystem::path& folder, LockedData& data,
                    const std::vector<std::pair<DataFile, Replacement*>>& replacements, int location,
                    const std::vector<FileWrite>& writes = {});

}  // namespace vinylorn
