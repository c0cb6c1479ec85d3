// What PCBOARD.SYS (format 1) and USERS.SYS (format 2) share: the PCBOARD.SYS
// record, the caller's record of the user file, and the field tables that
// lay out these records and USERS.SYS's own, walked by readers and writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "dropfiles/caller_record.h"
#include "platform/clock.h"

namespace vinylorn {

namespace pcboard {
inline constexpr std::size_t sysSize = 128;
inline constexpr std::size_t userRecordSize = 400;
}  // namespace pcboard

// How a field's bytes hold its value. Texts are code page 437; numbers are
// little-endian.
enum class Encoding {
  Text,            // the bytes as they stand; written blank-filled
  TrimmedText,     // read without its blanks (a NUL counts as one)
  TrimmedOnWrite,  // read as it stands, written without its blanks
  Flag,            // "-1" true, " 0" false
  YesByte,         // one byte, 1 for the text "Y", anything else "N"; read only
  Byte,            // an unsigned byte; a value outside 0..255 is a failure
  Int16,
  Int32,
  Kilobytes,     // int16 kilobytes of a byte count
  PortDigit,     // the port's digit, or its number as a byte (IcyBoard); read only
  Yymmdd,        // a date text mm-dd-yy held as yymmdd
  DayNumber,     // int16 day number of a yymmdd date text; written only
  SwitchedText,  // a switch byte and a trimmed text, empty when the switch is '0'
  ChangedMark,   // a byte the writer sets to 1
  ClockTime,     // the time of writing, hh:mm
  MinutesToday,  // int16 minutes, written with the sysop's adjustment added
};

// One field of a binary record: its bytes, how they hold the value, and the
// CallerRecord fields it is read into and written from.
struct FieldRule {
  std::size_t offset = 0;
  std::size_t width = 0;
  Encoding encoding = Encoding::Text;
  FieldRef read;
  FieldRef write;
  DropFileType onlyIn = DropFileType::None;  // None: in every format that uses the record
};

// The width an encoding fixes; 0 for the texts, which take any width.
constexpr std::size_t widthOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::YesByte:
    case Encoding::Byte:
    case Encoding::PortDigit:
    case Encoding::ChangedMark:
      return 1;
    case Encoding::Flag:
    case Encoding::Int16:
    case Encoding::Kilobytes:
    case Encoding::DayNumber:
    case Encoding::MinutesToday:
      return 2;
    case Encoding::Int32:
      return 4;
    case Encoding::Yymmdd:
      return 6;
    default:
      return 0;
  }
}

template <class T>
constexpr bool refersTo(const FieldRef& field) {
  return std::holds_alternative<T CallerRecord::*>(field);
}

// Whether the fields a rule names have the types its encoding reads and writes.
constexpr bool fieldTypesAgree(const FieldRule& rule) {
  const auto none = [](const FieldRef& f) { return std::holds_alternative<std::monostate>(f); };
  const auto text = [](const FieldRef& f) { return refersTo<std::string>(f); };
  const auto number = [](const FieldRef& f) { return refersTo<std::int16_t>(f) || refersTo<std::int32_t>(f); };
  const auto flag = [](const FieldRef& f) { return refersTo<bool>(f); };
  const auto both = [&](auto is) { return (none(rule.read) || is(rule.read)) && (none(rule.write) || is(rule.write)); };
  switch (rule.encoding) {
    case Encoding::Flag:
      return both(flag);
    case Encoding::Byte:
    case Encoding::Int16:
    case Encoding::Int32:
    case Encoding::Kilobytes:
    case Encoding::MinutesToday:
      return both(number);
    case Encoding::YesByte:
      return text(rule.read) && none(rule.write);
    case Encoding::PortDigit:
      return number(rule.read) && none(rule.write);
    case Encoding::DayNumber:
      return none(rule.read) && text(rule.write);
    case Encoding::ChangedMark:
    case Encoding::ClockTime:
      return none(rule.read) && none(rule.write);
    default:
      return both(text);
  }
}

// A record's table, checked at compile time: fields in the order of their
// offsets, none overlapping another or the record's end, each as wide as its
// encoding says and naming fields of the types it reads and writes.
constexpr bool laidOut(std::span<const FieldRule> rules, std::size_t recordSize) {
  std::size_t end = 0;
  for (const FieldRule& rule : rules) {
    const std::size_t fixed = widthOf(rule.encoding);
    if (rule.offset < end || rule.width == 0 || (fixed != 0 && rule.width != fixed)) return false;
    if (rule.encoding == Encoding::SwitchedText && rule.width < 2) return false;
    if (!fieldTypesAgree(rule)) return false;
    end = rule.offset + rule.width;
  }
  return end <= recordSize;
}

// What a table walk needs besides the record: the drop file's format, the
// failure location of its fields, and the time of writing.
struct FieldWalk {
  DropFileType format = DropFileType::None;
  int location = 0;
  ClockReading now;
};

// Reads every field of the table that the record's bytes hold (a record
// shorter than the table ends with the fields it has).
void readFields(std::span<const FieldRule> rules, std::string_view record, CallerRecord& caller, const FieldWalk& walk);
// Writes the fields into the record's bytes; the bytes of no field stay as they are.
void writeFields(std::span<const FieldRule> rules, const CallerRecord& caller, std::string& record,
                 const FieldWalk& walk);

// The file called name in the folder of a USERS.SYS path.
std::string besideUsersSys(std::string_view usersSysPath, std::string_view name);

// Reads the PCBOARD.SYS record; a file shorter than one record and a blank
// connect speed are the readers' stops. Bytes after the record are kept.
void readPcboardSysRecord(CallerRecord& caller, const std::filesystem::path& path, DropFileType type);
// Writes the record in place with the door's fields replaced.
void writePcboardSysRecord(CallerRecord& caller, const std::filesystem::path& path, DropFileType type);

// The caller's record of the user file named by PCBOARD.DAT.
void readUserRecord(CallerRecord& caller);
void writeUserRecord(CallerRecord& caller);

// USERS.SYS's day number of a yymmdd date (low 16 bits; 0 for an empty date).
std::int32_t expirationDayNumber(std::string_view yymmdd);

}  // namespace vinylorn
