// USERS.SYS: PCBoard's door file with a full copy of the caller's user
// record, read beside the PCBOARD.SYS of the same folder and the user file.
//
// Offsets from 0 (version word below 1500: 258 bytes; 1500 on: 285 bytes):
//     0 version int16     39 updated byte     40 name (26)      66 city (25)
//   104 data phone (14)  118 home phone (14) 134 last call time (6)
//   140 expert byte      141 protocol        145 security int16 147 times on int16
//   149 page length byte 150 uploads int16   152 downloads int16
//   154 bytes today int32 158 comment (31)   220 minutes today int16
//   222 expiration day int16  226 last conference int16  228 bytes down int32
//   232 bytes up int32   236 delete byte     250 messages read int32
//   254 messages left int32  258 alias switch  259 alias (26)
#include <algorithm>
#include <cmath>

#include "core/failure.h"
#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/pcboard_files.h"
#include "dropfiles/text_lines.h"
#include "platform/files.h"

namespace vinylorn {
namespace {

constexpr std::size_t shortRecord = 258, longRecord = 285;
constexpr int usersSysLocation = 55;

std::size_t recordLength(std::int16_t version) { return version < 1500 ? shortRecord : longRecord; }

}  // namespace

std::string besideUsersSys(std::string_view usersSysPath, std::string_view name) {
  return std::string(usersSysPath.substr(0, usersSysPath.size() - std::min<std::size_t>(9, usersSysPath.size()))) +
         std::string(name);
}

std::int32_t expirationDayNumber(std::string_view yymmdd) {
  if (trim(yymmdd).empty()) return 0;
  std::string d(yymmdd);
  d.resize(6, ' ');
  long long year = std::llround(readNumber(d.substr(0, 2))) + 1900;
  long long days = (year * 36525 - 1900LL * 36525) / 100;
  days += std::llround(readNumber(d.substr(4, 2)));
  static constexpr int beforeMonth[] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  long long month = std::llround(readNumber(d.substr(2, 2)));
  if (month >= 2 && month <= 12) days += beforeMonth[month];
  return static_cast<std::int32_t>(days & 0xFFFF);
}

void readUsersSys(CallerRecord& caller, const DropFileContext& context) {
  caller.dropFileType = DropFileType::UsersSys;
  readPcboardSysRecord(caller, besideUsersSys(caller.dropFilePath, "PCBOARD.SYS"), DropFileType::UsersSys);
  ReadPcboardDat(caller, context);
  readUserRecord(caller, DropFileType::UsersSys);

  RecordFile file(dropFileOnDisk(caller.dropFilePath), usersSysLocation, RecordFile::Mode::ReadOnly);
  std::string r = file.read(0, longRecord);
  if (r.size() < shortRecord) throw Failure(code::inputPastEnd, usersSysLocation, "USERS.SYS is shorter than one record");
  caller.usersSysVersion = le::getInt16(r, 0);
  // A version that asks for the long record in a file too short for it is read as the short one.
  std::size_t length = r.size() >= longRecord ? recordLength(caller.usersSysVersion) : shortRecord;
  caller.usersSysImage = r.substr(0, length);
  r = caller.usersSysImage;

  caller.callerName = trim(fieldText(r, 40, 26));
  caller.city = trim(fieldText(r, 66, 25));
  caller.dataPhone = trim(fieldText(r, 104, 14));
  caller.homePhone = trim(fieldText(r, 118, 14));
  caller.expertMode = r[140] == 1 ? "Y" : "N";
  caller.defaultProtocol = r.substr(141, 1);
  caller.securityLevel = le::getInt16(r, 145);
  caller.timesOn = le::getInt16(r, 147);
  caller.pageLength = static_cast<unsigned char>(r[149]);
  caller.uploads = le::getInt16(r, 150);
  caller.downloads = le::getInt16(r, 152);
  caller.downloadBytesToday = le::getInt32(r, 154);
  caller.comment = trim(fieldText(r, 158, 31));
  caller.elapsedMinutesToday = le::getInt16(r, 220);
  caller.lastConference = le::getInt16(r, 226);
  caller.downloadBytesTotal = le::getInt32(r, 228);
  caller.uploadBytesTotal = le::getInt32(r, 232);
  caller.deleteFlag = static_cast<unsigned char>(r[236]);
  caller.messagesRead = le::getInt32(r, 250);
  caller.messagesLeft = le::getInt32(r, 254);
  if (length == longRecord) caller.alias = r[258] == '0' ? std::string() : trim(fieldText(r, 259, 26));
}

void writeUsersSys(CallerRecord& caller, const DropFileContext& context) {
  writeUserRecord(caller);
  writePcboardSysRecord(caller, besideUsersSys(caller.dropFilePath, "PCBOARD.SYS"), DropFileType::UsersSys);

  std::string r = caller.usersSysImage;
  r[39] = 1;
  le::putText(r, 134, 6, clockTimeText(context.now));
  le::putText(r, 141, 1, caller.defaultProtocol);
  le::putInt16(r, 145, caller.securityLevel);
  putByte(r, 149, caller.pageLength, usersSysLocation);
  le::putInt16(r, 150, caller.uploads);
  le::putInt16(r, 152, caller.downloads);
  le::putInt32(r, 154, caller.downloadBytesToday);
  le::putInt16(r, 220, caller.elapsedMinutesToday + caller.sysopTimeAdjust);
  le::putInt16(r, 222, expirationDayNumber(caller.expirationDate));
  le::putInt16(r, 226, caller.lastConference);
  le::putInt32(r, 228, caller.downloadBytesTotal);
  le::putInt32(r, 232, caller.uploadBytesTotal);
  putByte(r, 236, caller.deleteFlag, usersSysLocation);
  le::putInt32(r, 250, caller.messagesRead);
  le::putInt32(r, 254, caller.messagesLeft);
  if (r.size() == longRecord) le::putText(r, 259, 26, caller.alias);

  RecordFile file(dropFileOnDisk(caller.dropFilePath), usersSysLocation, RecordFile::Mode::ReadWrite);
  file.write(0, r);
}

}  // namespace vinylorn
