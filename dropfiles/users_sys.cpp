// USERS.SYS: PCBoard's door file with a full copy of the caller's user
// record, read beside the PCBOARD.SYS of the same folder and the user file.
// A version word below 1500 makes the record 258 bytes long, 1500 on 285.
#include <algorithm>
#include <iterator>

#include "core/failure.h"
#include "core/little_endian.h"
#include "dropfiles/formats.h"
#include "dropfiles/pcboard_files.h"
#include "platform/files.h"

namespace vinylorn {
namespace {

constexpr std::size_t shortRecord = 258, longRecord = 285;
constexpr int usersSysLocation = 55;

std::size_t recordLength(std::int16_t version) { return version < 1500 ? shortRecord : longRecord; }

using R = CallerRecord;

// Offsets from 0; the short record ends before the alias.
constexpr FieldRule usersSysFields[] = {
    {0, 2, Encoding::Int16, &R::usersSysVersion, {}},
    {39, 1, Encoding::ChangedMark, {}, {}},
    {40, 26, Encoding::TrimmedText, &R::callerName, {}},
    {66, 25, Encoding::TrimmedText, &R::city, {}},
    {104, 14, Encoding::TrimmedText, &R::dataPhone, {}},
    {118, 14, Encoding::TrimmedText, &R::homePhone, {}},
    {134, 6, Encoding::ClockTime, {}, {}},  // the last call's time
    {140, 1, Encoding::YesByte, &R::expertMode, {}},
    {141, 1, Encoding::Text, &R::defaultProtocol, &R::defaultProtocol},
    {145, 2, Encoding::Int16, &R::securityLevel, &R::securityLevel},
    {147, 2, Encoding::Int16, &R::timesOn, {}},
    {149, 1, Encoding::Byte, &R::pageLength, &R::pageLength},
    {150, 2, Encoding::Int16, &R::uploads, &R::uploads},
    {152, 2, Encoding::Int16, &R::downloads, &R::downloads},
    {154, 4, Encoding::Int32, &R::downloadBytesToday, &R::downloadBytesToday},
    {158, 31, Encoding::TrimmedText, &R::comment, {}},
    {220, 2, Encoding::MinutesToday, &R::elapsedMinutesToday, &R::elapsedMinutesToday},
    {222, 2, Encoding::DayNumber, {}, &R::expirationDate},
    {226, 2, Encoding::Int16, &R::lastConference, &R::lastConference},
    {228, 4, Encoding::Int32, &R::downloadBytesTotal, &R::downloadBytesTotal},
    {232, 4, Encoding::Int32, &R::uploadBytesTotal, &R::uploadBytesTotal},
    {236, 1, Encoding::Byte, &R::deleteFlag, &R::deleteFlag},
    {250, 4, Encoding::Int32, &R::messagesRead, &R::messagesRead},
    {254, 4, Encoding::Int32, &R::messagesLeft, &R::messagesLeft},
    {258, 27, Encoding::SwitchedText, &R::alias, &R::alias},
};
static_assert(laidOut(usersSysFields, longRecord));
static_assert(usersSysFields[std::size(usersSysFields) - 1].offset == shortRecord);

}  // namespace

std::string besideUsersSys(std::string_view usersSysPath, std::string_view name) {
  return std::string(usersSysPath.substr(0, usersSysPath.size() - std::min<std::size_t>(9, usersSysPath.size()))) +
         std::string(name);
}

void readUsersSys(CallerRecord& caller, const DropFileContext& context) {
  caller.dropFileType = DropFileType::UsersSys;
  readPcboardSysRecord(caller, besideUsersSys(caller.dropFilePath, "PCBOARD.SYS"), DropFileType::UsersSys);
  ReadPcboardDat(caller, context);
  readUserRecord(caller);

  RecordFile file(dropFileOnDisk(caller.dropFilePath), usersSysLocation, RecordFile::Mode::ReadOnly);
  std::string r = file.read(0, longRecord);
  if (r.size() < shortRecord)
    throw Failure(code::inputPastEnd, usersSysLocation, "USERS.SYS is shorter than one record");
  // The version word that starts the record says its length; a version that
  // asks for the long record in a file too short for it is read as the short one.
  std::size_t length = r.size() >= longRecord ? recordLength(le::getInt16(r, 0)) : shortRecord;
  caller.usersSysImage = r.substr(0, length);
  readFields(usersSysFields, caller.usersSysImage, caller, {DropFileType::UsersSys, usersSysLocation, {}});
}

void writeUsersSys(CallerRecord& caller, const DropFileContext& context) {
  writeUserRecord(caller);
  writePcboardSysRecord(caller, besideUsersSys(caller.dropFilePath, "PCBOARD.SYS"), DropFileType::UsersSys);

  std::string r = caller.usersSysImage;
  writeFields(usersSysFields, caller, r, {DropFileType::UsersSys, usersSysLocation, context.now});

  RecordFile file(dropFileOnDisk(caller.dropFilePath), usersSysLocation, RecordFile::Mode::ReadWrite);
  file.write(0, r);
}

}  // namespace vinylorn
