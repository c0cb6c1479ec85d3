// PCBOARD.SYS (one 128-byte record of node toggles and call data), the
// caller's 400-byte record of the PCBoard user file, and PCBOARD.DAT, which
// names that user file. Both records are held whole and written back with
// only the door's fields replaced.
#include "dropfiles/pcboard_files.h"

#include <algorithm>

#include "core/failure.h"
#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/formats.h"
#include "platform/files.h"

namespace vinylorn {
namespace {

constexpr int pcboardSysLine = 50;
constexpr int pcboardDatLocation = 51;
constexpr int userFileLocation = 52;

bool readFlag(std::string_view bytes, std::size_t offset) { return bytes.substr(offset, 2) == "-1"; }

void writeFlag(std::string& bytes, std::size_t offset, bool value) { le::putText(bytes, offset, 2, value ? "-1" : " 0"); }

unsigned char byteAt(std::string_view bytes, std::size_t offset) { return static_cast<unsigned char>(bytes[offset]); }

// PCBoard writes the port's digit; IcyBoard writes the port's number as a
// byte, which no port digit can be mistaken for.
std::int16_t portOfByte(std::string_view bytes, std::size_t offset) {
  const unsigned char port = byteAt(bytes, offset);
  if (port >= 1 && port <= 15) return port;
  return roundHalfEven(readNumber(bytes.substr(offset, 1)), pcboardSysLine);
}

// yymmdd -> mm-dd-yy
std::string dateFromYymmdd(std::string_view field) {
  std::string d = trim(field);
  if (d.size() < 6) d.resize(6, ' ');
  return d.substr(2, 2) + "-" + d.substr(d.size() - 2) + "-" + d.substr(0, 2);
}

// mm-dd-yy -> yymmdd
std::string dateToYymmdd(std::string_view date) {
  std::string d(date);
  if (d.size() < 5) d.resize(5, ' ');
  return std::string(rightPart(d, 2)) + d.substr(0, 2) + d.substr(3, 2);
}

RecordFile openBinary(const std::filesystem::path& path, int location, RecordFile::Mode mode) {
  return RecordFile(dropFileOnDisk(path.string()), location, mode);
}

}  // namespace

std::string fieldText(std::string_view bytes, std::size_t offset, std::size_t width) {
  return zeroBytesToBlanks(bytes.substr(offset, width));
}

void putByte(std::string& bytes, std::size_t offset, long long value, int location) {
  if (value < 0 || value > 255) throw Failure(code::illegalFunctionCall, location, "value does not fit a byte field");
  bytes[offset] = static_cast<char>(value);
}

void readPcboardSysRecord(CallerRecord& caller, const std::filesystem::path& path, DropFileType type) {
  RecordFile file = openBinary(path, pcboardSysLine, RecordFile::Mode::ReadOnly);
  std::string bytes = file.read(0, 4096);
  if (bytes.size() < pcboard::sysSize) throw DropFileStop{DropFileStop::Kind::PcboardSysShort, pcboardSysLine};
  caller.pcboardSysImage = bytes.substr(0, pcboard::sysSize);
  caller.pcboardSysTail = bytes.substr(pcboard::sysSize);
  const std::string& r = caller.pcboardSysImage;

  caller.connectSpeed = upperCase(trim(fieldText(r, 18, 5)));
  if (caller.connectSpeed.empty()) throw DropFileStop{DropFileStop::Kind::BlankConnectSpeed, pcboardSysLine};

  caller.localDisplay = readFlag(r, 0);
  caller.printerOn = readFlag(r, 2);
  caller.pageBell = readFlag(r, 4);
  caller.callerAlarm = readFlag(r, 6);
  caller.sysopNextFlag = trim(fieldText(r, 8, 1));
  caller.errorCorrected = readFlag(r, 9);
  bool graphics = r[11] == 'Y';
  caller.colourMode = graphics;
  caller.graphicsText = graphics ? "Y" : "N";
  caller.nodeChatStatus = r.substr(12, 1);
  caller.userRecordNumber = le::getInt16(r, 23);
  caller.firstName = trim(fieldText(r, 25, 15));
  caller.logonMinute = le::getInt16(r, 52);
  caller.logonTime = r.substr(56, 5);
  caller.downloadBytesAllowed = le::getInt16(r, 63) * 1024;
  if (type == DropFileType::PcboardSys) {
    caller.languageExt = r.substr(80, 4);
    caller.callerName = trim(fieldText(r, 84, 25));
  }
  caller.minutesLeftOnEntry = le::getInt16(r, 109);
  caller.nodeNumber = byteAt(r, 111);
  caller.comPort = portOfByte(r, 125);
}

void writePcboardSysRecord(CallerRecord& caller, const std::filesystem::path& path, DropFileType type) {
  std::string r = caller.pcboardSysImage;
  r.resize(pcboard::sysSize, ' ');
  writeFlag(r, 0, caller.localDisplay);
  writeFlag(r, 2, caller.printerOn);
  writeFlag(r, 4, caller.pageBell);
  writeFlag(r, 6, caller.callerAlarm);
  le::putText(r, 8, 1, caller.sysopNextFlag.empty() ? " " : caller.sysopNextFlag);
  le::putText(r, 11, 1, caller.graphicsText);
  le::putText(r, 12, 1, caller.nodeChatStatus);
  le::putInt16(r, 54, caller.minutesUsed);
  le::putInt16(r, 63, caller.downloadBytesAllowed / 1024);
  if (type == DropFileType::PcboardSys) le::putText(r, 80, 4, trim(caller.languageExt));
  le::putInt16(r, 109, caller.minutesLeft);

  // In place: the board's bytes after the first record stay as they are.
  RecordFile file = openBinary(path, pcboardSysLine, RecordFile::Mode::ReadWrite);
  file.write(0, r);
}

void ReadPcboardDat(CallerRecord& caller, const DropFileContext& context) {
  std::string path = context.environment.value("PCBDAT");
  if (path.empty()) {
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
  if (lines.size() < 119) throw Failure(code::inputPastEnd, pcboardDatLocation, onDisk.string() + " has fewer than 119 lines");
  caller.usersFilePath = lines[28];
  if ((caller.sysopNextFlag.empty() || caller.sysopNextFlag == " ") && readNumber(lines[77]) == -1)
    caller.sysopNextFlag = "X";
}

void readUserRecord(CallerRecord& caller, DropFileType type) {
  RecordFile file = openBinary(trim(caller.usersFilePath), userFileLocation, RecordFile::Mode::ReadOnly);
  if (caller.userRecordNumber < 1) throw Failure(code::badRecordNumber, userFileLocation, "user record number below 1");
  std::uint64_t offset = std::uint64_t(caller.userRecordNumber - 1) * pcboard::userRecordSize;
  std::string r = file.read(offset, pcboard::userRecordSize);
  if (r.size() < pcboard::userRecordSize)
    throw Failure(code::badRecordNumber, userFileLocation, "user record " + std::to_string(caller.userRecordNumber) + " is not in the user file");
  caller.userRecordImage = r;

  caller.lastCallDate = dateFromYymmdd(fieldText(r, 87, 6));
  caller.lastScanDate = r.substr(101, 6);
  caller.expirationDate = r.substr(185, 6);
  if (type != DropFileType::PcboardSys) return;
  caller.city = trim(fieldText(r, 25, 24));
  caller.dataPhone = trim(fieldText(r, 61, 13));
  caller.homePhone = trim(fieldText(r, 74, 13));
  caller.expertMode = r.substr(98, 1);
  caller.defaultProtocol = r.substr(99, 1);
  caller.securityLevel = byteAt(r, 107);
  caller.timesOn = le::getInt16(r, 108);
  caller.pageLength = byteAt(r, 110);
  caller.uploads = le::getInt16(r, 111);
  caller.downloads = le::getInt16(r, 113);
  caller.comment = r.substr(123, 30);
}

void writeUserRecord(CallerRecord& caller) {
  std::string r = caller.userRecordImage;
  r.resize(pcboard::userRecordSize, ' ');
  // Both byte fields are checked before anything is written.
  putByte(r, 107, caller.securityLevel, userFileLocation);
  putByte(r, 110, caller.pageLength, userFileLocation);
  le::putText(r, 25, 24, caller.city);
  le::putText(r, 61, 13, caller.dataPhone);
  le::putText(r, 74, 13, caller.homePhone);
  le::putText(r, 87, 6, dateToYymmdd(caller.lastCallDate));
  le::putText(r, 98, 1, caller.expertMode);
  le::putText(r, 99, 1, caller.defaultProtocol);
  le::putText(r, 101, 6, caller.lastScanDate);
  le::putInt16(r, 108, caller.timesOn);
  le::putInt16(r, 111, caller.uploads);
  le::putInt16(r, 113, caller.downloads);
  le::putText(r, 123, 30, caller.comment);
  le::putText(r, 185, 6, caller.expirationDate);

  RecordFile file = openBinary(trim(caller.usersFilePath), userFileLocation, RecordFile::Mode::ReadWrite);
  file.write(std::uint64_t(caller.userRecordNumber - 1) * pcboard::userRecordSize, r);
}

void readPcboardSys(CallerRecord& caller, const DropFileContext& context) {
  caller.dropFileType = DropFileType::PcboardSys;
  CheckDropFile(dropFileOnDisk(caller.dropFilePath), pcboardSysLine);
  readPcboardSysRecord(caller, caller.dropFilePath, DropFileType::PcboardSys);
  ReadPcboardDat(caller, context);
  readUserRecord(caller, DropFileType::PcboardSys);
}

void writePcboardSys(CallerRecord& caller, const DropFileContext&) {
  writeUserRecord(caller);
  writePcboardSysRecord(caller, caller.dropFilePath, DropFileType::PcboardSys);
}

}  // namespace vinylorn
