// PCBOARD.SYS (one 128-byte record of node toggles and call data), the
// caller's 400-byte record of the PCBoard user file, and PCBOARD.DAT, which
// names that user file. Both records are held whole and written back with
// only the door's fields replaced.
#include "dropfiles/pcboard_files.h"

#include <algorithm>

#include "core/failure.h"
#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/formats.h"
#include "platform/files.h"

namespace vinylorn {
namespace {

// Loads and saves the two PCBoard records of a caller through one field table each. Reading has a
// fixed order: the node record supplies userRecordNumber, PCBOARD.DAT supplies usersFilePath, and
// readUserRecord needs both. The bytes read stay in the caller as pcboardSysImage and
// userRecordImage, and the writers lay the current fields over those images. A write therefore
// belongs after a read; without one the bytes that no field covers would go out as blanks.
constexpr int pcboardSysLine = 50;
constexpr int pcboardDatLocation = 51;
constexpr int userFileLocation = 52;

using R = CallerRecord;

// Offsets from 0 of the 128-byte record.
constexpr FieldRule pcboardSysFields[] = {
    {0, 2, Encoding::Flag, &R::localDisplay, &R::localDisplay},
    {2, 2, Encoding::Flag, &R::printerOn, &R::printerOn},
    {4, 2, Encoding::Flag, &R::pageBell, &R::pageBell},
    {6, 2, Encoding::Flag, &R::callerAlarm, &R::callerAlarm},
    {8, 1, Encoding::TrimmedText, &R::sysopNextFlag, &R::sysopNextFlag},
    {9, 2, Encoding::Flag, &R::errorCorrected, {}},
    {11, 1, Encoding::Text, &R::graphicsText, &R::graphicsText},
    {12, 1, Encoding::Text, &R::nodeChatStatus, &R::nodeChatStatus},
    {18, 5, Encoding::TrimmedText, &R::connectSpeed, {}},
    {23, 2, Encoding::Int16, &R::userRecordNumber, {}},
    {25, 15, Encoding::TrimmedText, &R::firstName, {}},
    {52, 2, Encoding::Int16, &R::logonMinute, {}},
    {54, 2, Encoding::Int16, {}, &R::minutesUsed},
    {56, 5, Encoding::Text, &R::logonTime, {}},
    {63, 2, Encoding::Kilobytes, &R::downloadBytesAllowed, &R::downloadBytesAllowed},
    // USERS.SYS has no language and its own copy of the name.
    {80, 4, Encoding::TrimmedOnWrite, &R::languageExt, &R::languageExt, DropFileType::PcboardSys},
    {84, 25, Encoding::TrimmedText, &R::callerName, {}, DropFileType::PcboardSys},
    {109, 2, Encoding::Int16, &R::minutesLeftOnEntry, &R::minutesLeft},
    {111, 1, Encoding::Byte, &R::nodeNumber, {}},
    {125, 1, Encoding::PortDigit, &R::comPort, {}},
};
// A misplaced offset or width stops the build here. Gaps are allowed: bytes 13 to 17 belong to no
// rule, so they go back as they were read.
static_assert(laidOut(pcboardSysFields, pcboard::sysSize));

// Offsets from 0 of the 400-byte record. USERS.SYS reads its own copy of the
// caller's fields over these; both formats write them.
constexpr FieldRule userRecordFields[] = {
    {25, 24, Encoding::TrimmedText, &R::city, &R::city},
    {61, 13, Encoding::TrimmedText, &R::dataPhone, &R::dataPhone},
    {74, 13, Encoding::TrimmedText, &R::homePhone, &R::homePhone},
    {87, 6, Encoding::Yymmdd, &R::lastCallDate, &R::lastCallDate},
    {98, 1, Encoding::Text, &R::expertMode, &R::expertMode},
    {99, 1, Encoding::Text, &R::defaultProtocol, &R::defaultProtocol},
    {101, 6, Encoding::Text, &R::lastScanDate, &R::lastScanDate},
    {107, 1, Encoding::Byte, &R::securityLevel, &R::securityLevel},
    {108, 2, Encoding::Int16, &R::timesOn, &R::timesOn},
    {110, 1, Encoding::Byte, &R::pageLength, &R::pageLength},
    {111, 2, Encoding::Int16, &R::uploads, &R::uploads},
    {113, 2, Encoding::Int16, &R::downloads, &R::downloads},
    {123, 30, Encoding::Text, &R::comment, &R::comment},
    {185, 6, Encoding::Text, &R::expirationDate, &R::expirationDate},
};
// The last rule ends at byte 191 of 400; the rest of the record passes through in the image.
static_assert(laidOut(userRecordFields, pcboard::userRecordSize));

RecordFile openBinary(const std::filesystem::path& path, int location, RecordFile::Mode mode) {
  return RecordFile(dropFileOnDisk(path.string()), location, mode);
}

}  // namespace

void readPcboardSysRecord(CallerRecord& caller, const std::filesystem::path& path, DropFileType type) {
  RecordFile file = openBinary(path, pcboardSysLine, RecordFile::Mode::ReadOnly);
  // Asks for more than one record so that the bytes behind it arrive in the same read; with 128
  // for the record, up to 3968 are left for the tail.
  std::string bytes = file.read(0, 4096);
  if (bytes.size() < pcboard::sysSize) throw DropFileStop{DropFileStop::Kind::PcboardSysShort, pcboardSysLine};
  caller.pcboardSysImage = bytes.substr(0, pcboard::sysSize);
  caller.pcboardSysTail = bytes.substr(pcboard::sysSize);
  // The type decides the rules marked with onlyIn: for USERS.SYS, languageExt and callerName are
  // not read here. The clock stays empty because no rule in this table writes the time.
  readFields(pcboardSysFields, caller.pcboardSysImage, caller, {type, pcboardSysLine, {}});
  caller.connectSpeed = upperCase(caller.connectSpeed);
  if (caller.connectSpeed.empty()) throw DropFileStop{DropFileStop::Kind::BlankConnectSpeed, pcboardSysLine};
  // Only "Y" in either field sense means colour, and the text is then reduced to "Y" or "N". A
  // blank read from byte 11 is therefore written back as "N".
  caller.colourMode = caller.graphicsText == "Y";
  caller.graphicsText = caller.colourMode ? "Y" : "N";
}

void writePcboardSysRecord(CallerRecord& caller, const std::filesystem::path& path, DropFileType type) {
  std::string r = caller.pcboardSysImage;
  r.resize(pcboard::sysSize, ' ');
  // A rule's two references may differ: bytes 109 and 110 were read into minutesLeftOnEntry and
  // now take minutesLeft, and minutesUsed is written without ever being read. Rules with an empty
  // write reference, such as connectSpeed, leave the image's bytes alone.
  writeFields(pcboardSysFields, caller, r, {type, pcboardSysLine, {}});

  // In place: the board's bytes after the first record stay as they are.
  RecordFile file = openBinary(path, pcboardSysLine, RecordFile::Mode::ReadWrite);
  file.write(0, r);
}

void ReadPcboardDat(CallerRecord& caller, const DropFileContext& context) {
  // The environment variable wins; the path is derived from the drop file only when it is empty.
  std::string path = context.environment.value("PCBDAT");
  if (path.empty()) {
    // A USERS.SYS path needs its whole file name replaced, while PCBOARD.SYS differs only in its
    // last three characters: "PCBOARD.SYS" becomes "PCBOARD.DAT". The min keeps the subtraction
    // from wrapping on a path shorter than three characters.
    const std::string& drop = caller.dropFilePath;
    if (caller.dropFileType == DropFileType::UsersSys)
      path = besideUsersSys(drop, "PCBOARD.DAT");
    else
      path = drop.substr(0, drop.size() - std::min<std::size_t>(3, drop.size())) + "DAT";
  }
  std::filesystem::path onDisk = dropFileOnDisk(path);
  auto content = readBoardFile(onDisk, pcboardDatLocation);
  if (!content) throw Failure(code::fileNotFound, pcboardDatLocation, "cannot read " + onDisk.string());
  std::vector<std::string> lines = splitLines(*content);
  if (lines.size() < 119)
    throw Failure(code::inputPastEnd, pcboardDatLocation, onDisk.string() + " has fewer than 119 lines");
  caller.usersFilePath = lines[28];
  if ((caller.sysopNextFlag.empty() || caller.sysopNextFlag == " ") && readNumber(lines[77]) == -1)
    caller.sysopNextFlag = "X";
}

void readUserRecord(CallerRecord& caller) {
  RecordFile file = openBinary(trim(caller.usersFilePath), userFileLocation, RecordFile::Mode::ReadOnly);
  // Must come before the subtraction below: record number 0 would turn into a huge unsigned
  // offset.
  if (caller.userRecordNumber < 1) throw Failure(code::badRecordNumber, userFileLocation, "user record number below 1");
  // Record numbers start at 1, so record 3 begins at byte 800.
  std::uint64_t offset = std::uint64_t(caller.userRecordNumber - 1) * pcboard::userRecordSize;
  std::string r = file.read(offset, pcboard::userRecordSize);
  if (r.size() < pcboard::userRecordSize)
    throw Failure(code::badRecordNumber, userFileLocation,
                  "user record " + std::to_string(caller.userRecordNumber) + " is not in the user file");
  caller.userRecordImage = r;
  readFields(userRecordFields, r, caller, {caller.dropFileType, userFileLocation, {}});
}

void writeUserRecord(CallerRecord& caller) {
  std::string r = caller.userRecordImage;
  r.resize(pcboard::userRecordSize, ' ');
  // securityLevel and pageLength must fit a byte, and putByte throws if they do not. That happens
  // before the file is opened for writing, so the user file is then unchanged.
  writeFields(userRecordFields, caller, r, {caller.dropFileType, userFileLocation, {}});

  RecordFile file = openBinary(trim(caller.usersFilePath), userFileLocation, RecordFile::Mode::ReadWrite);
  file.write(std::uint64_t(caller.userRecordNumber - 1) * pcboard::userRecordSize, r);
}

// The format is stored first because ReadPcboardDat chooses its path by it and readUserRecord
// passes it to the field walk.
void readPcboardSys(CallerRecord& caller, const DropFileContext& context) {
  caller.dropFileType = DropFileType::PcboardSys;
  CheckDropFile(dropFileOnDisk(caller.dropFilePath), pcboardSysLine);
  readPcboardSysRecord(caller, caller.dropFilePath, DropFileType::PcboardSys);
  ReadPcboardDat(caller, context);
  readUserRecord(caller);
}

// The user record goes first, so a failure there leaves PCBOARD.SYS as it was.
void writePcboardSys(CallerRecord& caller, const DropFileContext&) {
  writeUserRecord(caller);
  writePcboardSysRecord(caller, caller.dropFilePath, DropFileType::PcboardSys);
}

}  // namespace vinylorn
