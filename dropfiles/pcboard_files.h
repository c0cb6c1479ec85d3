// The PCBoard binary files shared by PCBOARD.SYS (format 1) and USERS.SYS
// (format 2): the PCBOARD.SYS record and the caller's user-file record.
//
// PCBOARD.SYS, 128 bytes (offsets from 0; flags are "-1" or " 0"):
//     0 local display flag    2 printer flag      4 page bell flag   6 caller alarm flag
//     8 sysop flag char       9 error-corrected   11 graphics "Y"    12 node chat status
//    18 connect speed (5)    23 user record int16 25 first name (15) 52 logon minute int16
//    54 minutes used int16   56 logon time hh:mm  63 download K int16 80 language (4)
//    84 full name (25)      109 minutes left     111 node byte       125 port digit or byte
// User file record, 400 bytes:
//    25 city (24)  61 data phone (13)  74 home phone (13)  87 last call yymmdd
//    98 expert  99 protocol  101 last scan (6)  107 security byte  108 times on int16
//   110 page length byte  111 uploads int16  113 downloads int16  123 comment (30)
//   185 expiration (6)
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dropfiles/caller_record.h"

namespace vinylorn {

namespace pcboard {
inline constexpr std::size_t sysSize = 128;
inline constexpr std::size_t userRecordSize = 400;
}  // namespace pcboard

// Text of a binary field; boards pad with NUL as often as with blanks.
std::string fieldText(std::string_view bytes, std::size_t offset, std::size_t width);
// One byte field; a value outside 0..255 cannot be stored.
void putByte(std::string& bytes, std::size_t offset, long long value, int location);

// The file called name in the folder of a USERS.SYS path.
std::string besideUsersSys(std::string_view usersSysPath, std::string_view name);

// Reads the PCBOARD.SYS record; a file shorter than one record and a blank
// connect speed are the readers' stops. Bytes after the record are kept.
void readPcboardSysRecord(CallerRecord& caller, const std::filesystem::path& path, DropFileType type);
// Writes the record in place with the door's fields replaced.
void writePcboardSysRecord(CallerRecord& caller, const std::filesystem::path& path, DropFileType type);

// The caller's record of the user file named by PCBOARD.DAT.
void readUserRecord(CallerRecord& caller, DropFileType type);
void writeUserRecord(CallerRecord& caller);

// USERS.SYS's day number of a yymmdd date (low 16 bits; 0 for an empty date).
std::int32_t expirationDayNumber(std::string_view yymmdd);

}  // namespace vinylorn
