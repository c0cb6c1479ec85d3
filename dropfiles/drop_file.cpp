/*
 * Picks the reader by the name at the end of the drop-file path and the writer by the type stored
 * in the record, so a record must have been given its type before it can be written. Texts are
 * cleaned once the reader is done, and the board's own bytes are put back in a copy just before
 * the writer runs. The rest loads a board's file within fixed bounds of size, line count and line
 * length, and hands it on as numbered lines.
 */
#include "dropfiles/drop_file.h"

#include <array>

#include "core/failure.h"
#include "core/text.h"
#include "dropfiles/board_texts.h"
#include "dropfiles/formats.h"
#include "platform/files.h"

namespace vinylorn {
namespace {

struct NameRule {
  std::string_view name;
  DropFileType type;
  bool withinLastTwelve = false;  // DORINFOx.DEF: the node digit varies
};

// In the order the names are tried: the first that fits decides.
constexpr std::array<NameRule, 10> dropFileNames{{
    {"PCBOARD.SYS", DropFileType::PcboardSys},
    {"USERS.SYS", DropFileType::UsersSys},
    {"DOOR32.SYS", DropFileType::Door32Sys},
    {"DOOR.SYS", DropFileType::DoorSys},
    {"CALLINFO.BBS", DropFileType::CallinfoBbs},
    {"DORINFO", DropFileType::DorinfoDef, true},
    {"SFDOORS.DAT", DropFileType::SfdoorsDat},
    {"USERINFO.DAT", DropFileType::UserinfoDat},
    {"GTUSER.BBS", DropFileType::GtuserBbs},
    {"TRIBBS.SYS", DropFileType::TribbsSys},
}};

bool fits(std::string_view upperPath, const NameRule& rule) {
  // Only the end of the path is compared, without looking for a separator before the name, so
  // MYDOOR.SYS counts as DOOR.SYS too.
  return rule.withinLastTwelve ? contains(rightPart(upperPath, 12), rule.name) : endsWith(upperPath, rule.name);
}

// Reads the DOOR.SYS in the same directory first, with no least number of lines, then
// USERINFO.DAT, whose values replace those of any field both readers set.
void readUserinfoWithDoorSys(CallerRecord& caller, const DropFileContext& context) {
  std::string userinfoPath = caller.dropFilePath;
  // USERINFO.DAT is 12 characters long, and the path is known to end with it here, so the
  // subtraction cannot go below zero: /bbs/USERINFO.DAT becomes /bbs/DOOR.SYS.
  caller.dropFilePath = userinfoPath.substr(0, userinfoPath.size() - 12) + "DOOR.SYS";
  try {
    readDoorSysBesideUserinfo(caller, context);
  } catch (...) {
    // The record must name the configured file again even when the read fails, as the path was
    // only borrowed for DOOR.SYS.
    caller.dropFilePath = userinfoPath;
    throw;
  }
  caller.dropFilePath = userinfoPath;
  readUserinfoDat(caller, context);
}

}  // namespace

DropFileType dropFileTypeFor(std::string_view path) {
  std::string upper = upperCase(path);
  for (const NameRule& rule : dropFileNames)
    if (fits(upper, rule)) return rule.type;
  return DropFileType::None;
}

namespace {

void runReader(CallerRecord& caller, const DropFileContext& context) {
  switch (dropFileTypeFor(caller.dropFilePath)) {
    case DropFileType::PcboardSys:
      return readPcboardSys(caller, context);
    case DropFileType::UsersSys:
      return readUsersSys(caller, context);
    case DropFileType::DoorSys:
      return readDoorSys(caller, context);
    case DropFileType::CallinfoBbs:
      return readCallinfoBbs(caller, context);
    case DropFileType::DorinfoDef:
      return readDorinfoDef(caller, context);
    case DropFileType::SfdoorsDat:
      return readSfdoorsDat(caller, context);
    case DropFileType::UserinfoDat:
      return readUserinfoWithDoorSys(caller, context);
    case DropFileType::GtuserBbs:
      return readGtuserBbs(caller, context);
    case DropFileType::TribbsSys:
      return readTribbsSys(caller, context);
    case DropFileType::Door32Sys:
      return readDoor32Sys(caller, context);
    case DropFileType::None:
      break;
  }
  throw DropFileStop{DropFileStop::Kind::UnknownName, 0};
}

void runWriter(CallerRecord& caller, const DropFileContext& context) {
  // Switching on the number lets the unassigned code 5 have a case although the enum has no name
  // for it; None, 0, ends in the default.
  switch (static_cast<int>(caller.dropFileType)) {
    case 1:
      return writePcboardSys(caller, context);
    case 2:
      return writeUsersSys(caller, context);
    case 3:
      return writeDoorSys(caller, context);
    case 4:
      return writeCallinfoBbs(caller, context);
    case 6:
      return writeDorinfoDef(caller, context);
    case 7:
      return writeSfdoorsDat(caller, context);
    case 8:
      return writeUserinfoDat(caller, context);
    case 10:
      return writeTribbsSys(caller, context);
    case 5:   // unassigned, and nothing to write
    case 9:   // GTUSER.BBS is never written
    case 11:  // nor is DOOR32.SYS
      return;
    default:
      throw DropFileStop{DropFileStop::Kind::NothingToWrite, 0};
  }
}

}  // namespace

void ReadDropFile(CallerRecord& caller, const DropFileContext& context) {
  runReader(caller, context);
  // Has to follow the reader, which fills the texts; when the reader throws, nothing is cleaned.
  cleanBoardTexts(caller);
}

// The board finds its own bytes in every text the door did not change.
void WriteDropFile(CallerRecord& caller, const DropFileContext& context) {
  // The writer gets a copy, so the door's record keeps its cleaned texts and anything the writer
  // changes in the record is dropped with the copy.
  CallerRecord board = withBoardTexts(caller);
  runWriter(board, context);
}

void CheckDropFile(const std::filesystem::path& path, int lineCode) {
  if (!fileReadable(path)) throw DropFileStop{DropFileStop::Kind::Missing, lineCode};
}

const std::string& LineList::line(int number) const {
  static const std::string none;
  // Readers can ask for any line of a short file without checking the count first. The empty text
  // is static because a reference to it is returned.
  if (number < 1 || number > count()) return none;
  return lines_[static_cast<std::size_t>(number - 1)];
}

std::optional<std::string> readBoardFile(const std::filesystem::path& path, int location) {
  if (!fileReadable(path)) return std::nullopt;
  // Opened without waiting for a writer: a FIFO or device is refused, not read.
  const RecordFile file(path, location, RecordFile::Mode::ReadOnly);
  // One byte more than the bound tells a file that is too large.
  std::string content = file.read(0, largestBoardFile + 1);
  // Exactly 65536 bytes still pass; one more fails.
  if (content.size() > largestBoardFile)
    throw Failure(
        code::outOfStringSpace, location,
        path.string() + " holds more than the " + std::to_string(largestBoardFile) + " bytes a board's file may have");
  return content;
}

TextDropFile ReadTextDropFile(const std::filesystem::path& path, int maxLines, int location) {
  const std::optional<std::string> content = readBoardFile(path, location);
  // A file that cannot be read is a Failure here, not the DropFileStop that CheckDropFile throws.
  if (!content) throw Failure(code::fileNotFound, location, "cannot read " + path.string());
  std::vector<std::string> lines = splitLines(*content);
  // Lines past the bound are dropped without an error.
  if (static_cast<int>(lines.size()) > maxLines) lines.resize(static_cast<std::size_t>(maxLines));
  for (std::string& line : lines)
    if (line.size() > longestDropFileLine) line.resize(longestDropFileLine);
  const std::size_t firstEnd = content->find('\n');
  // The first line feed decides for the whole file. One at position 0 has no character before it
  // to look at, so it is tested first; a file without any line feed gets CR LF.
  const bool bareLineFeeds = firstEnd != std::string::npos && (firstEnd == 0 || (*content)[firstEnd - 1] != '\r');
  return {LineList(std::move(lines)), bareLineFeeds ? "\n" : "\r\n"};
}

LineList ReadDropFileLines(const std::filesystem::path& path, int maxLines, bool trimLines, int location) {
  TextDropFile file = ReadTextDropFile(path, maxLines, location);
  if (!trimLines) return std::move(file.asWritten);
  std::vector<std::string> lines = file.asWritten.all();
  // Trimming comes after the cut, so blanks at the front of an overlong line count towards its
  // 1024 bytes.
  for (std::string& line : lines) line = trim(line);
  return LineList(std::move(lines));
}

std::filesystem::path dropFileOnDisk(std::string_view path) { return findIgnoringCase(std::filesystem::path(path)); }

}  // namespace vinylorn
