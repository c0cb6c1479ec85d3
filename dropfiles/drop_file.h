// Drop-file selection and dispatch: which format a path names, the reader
// run at start-up and the writer run at exit, and what the formats share.
// Nothing here shows anything: the stops that the door reports on the local
// screen are thrown as DropFileStop, run-time errors as Failure.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/caller_record.h"
#include "platform/clock.h"
#include "platform/environment.h"

namespace vinylorn {

struct DropFileContext {
  const Environment& environment;
  ClockReading now;                             // for logon times, dates, USERS.SYS's last-call time
  std::vector<std::string> configurationLines;  // the whole configuration file (GTUSER.BBS uses lines 5, 6)
};

// A stop that the door shows on the local screen before it ends the run.
struct DropFileStop {
  enum class Kind {
    UnknownName,        // "Configuration error!  You must specify ..."; nothing logged
    Missing,            // "Error reading System File!!", then failure 53 at lineCode
    PcboardSysShort,    // "Error reading PCBOARD.SYS"; nothing logged
    BlankConnectSpeed,  // ends at once, silently
    NothingToWrite,     // "Error writing System File!!" (no format was read)
  } kind;
  int lineCode = 0;
};

// The format a drop-file path names (compared in upper case), or None.
DropFileType dropFileTypeFor(std::string_view path);

// ReadDropFile: runs the reader for caller.dropFilePath.
void ReadDropFile(CallerRecord& caller, const DropFileContext& context);
// WriteDropFile: runs the writer for caller.dropFileType.
void WriteDropFile(CallerRecord& caller, const DropFileContext& context);

// CheckDropFile: returns when the file can be opened for reading, otherwise
// throws DropFileStop{Missing, lineCode}.
void CheckDropFile(const std::filesystem::path& path, int lineCode);

// A text drop file read into lines numbered from 1; lines the file lacks
// read as empty texts. CR LF and LF line ends are both accepted.
class LineList {
 public:
  LineList() = default;
  LineList(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  const std::string& line(int number) const;
  int count() const { return static_cast<int>(lines_.size()); }
  const std::vector<std::string>& all() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The largest drop file, PCBOARD.DAT or configuration the door takes; the
// largest a real board writes is under 2 KB.
inline constexpr std::size_t largestBoardFile = 64 * 1024;
// Longer lines of a text drop file are cut when read: no field comes near.
inline constexpr std::size_t longestDropFileLine = 1024;

// The whole of a board's text file (a drop file, PCBOARD.DAT, the
// configuration); nullopt when it cannot be read. A file larger than
// largestBoardFile is the out-of-string-space failure at location, and no
// more of it than that is read.
std::optional<std::string> readBoardFile(const std::filesystem::path& path, int location);

// ReadDropFileLines: at most maxLines lines, each cut at longestDropFileLine
// and trimmed when trim is set.
LineList ReadDropFileLines(const std::filesystem::path& path, int maxLines, bool trim, int location);

// A text drop file's lines as they stand (at most maxLines, each cut at
// longestDropFileLine, not trimmed) and the line end its first line has.
struct TextDropFile {
  LineList asWritten;
  std::string lineEnd;
};
TextDropFile ReadTextDropFile(const std::filesystem::path& path, int maxLines, int location);

// The path on disk for a drop-file path: as given, or the file of that name in
// another letter case.
std::filesystem::path dropFileOnDisk(std::string_view path);

}  // namespace vinylorn
