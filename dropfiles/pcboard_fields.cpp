// The walk over a PCBoard record's field table, and the conversions of its
// encodings.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/failure.h"
#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/pcboard_files.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

// Converts between the bytes of a binary record and the fields of a CallerRecord, guided by a
// table of FieldRules. readFields and writeFields take the rules in table order, drop those that
// inWalk refuses, and pass the rest to readField or writeField. There the encoding picks the
// conversion, and the rule's read or write reference picks the caller's field. Nothing is
// remembered between calls: format, failure location and clock arrive in the FieldWalk.
unsigned char byteAt(std::string_view bytes, std::size_t offset) { return static_cast<unsigned char>(bytes[offset]); }

// Text of a binary field; boards pad with NUL as often as with blanks.
std::string fieldText(std::string_view bytes, std::size_t offset, std::size_t width) {
  return zeroBytesToBlanks(bytes.substr(offset, width));
}

// PCBoard writes the port's digit; IcyBoard writes the port's number as a
// byte, which no port digit can be mistaken for.
std::int16_t portOfByte(std::string_view bytes, std::size_t offset, int location) {
  const unsigned char port = byteAt(bytes, offset);
  // The digit characters start at byte 48, so '2' (byte 50) falls through to the text conversion,
  // while a byte of value 2 is port 2 itself.
  if (port >= 1 && port <= 15) return port;
  return roundHalfEven(readNumber(bytes.substr(offset, 1)), location);
}

// yymmdd -> mm-dd-yy
std::string dateFromYymmdd(std::string_view field) {
  std::string d = trim(field);
  // substr(2, 2) throws on a text shorter than two characters, so a blank field is padded first
  // and comes out as blanks around the two dashes. "940131" gives "01-31-94".
  if (d.size() < 6) d.resize(6, ' ');
  return d.substr(2, 2) + "-" + d.substr(d.size() - 2) + "-" + d.substr(0, 2);
}

// mm-dd-yy -> yymmdd
std::string dateToYymmdd(std::string_view date) {
  std::string d(date);
  // The padding keeps substr(3, 2) from throwing on a short or empty date. "01-31-94" gives "94" +
  // "01" + "31".
  if (d.size() < 5) d.resize(5, ' ');
  return std::string(rightPart(d, 2)) + d.substr(0, 2) + d.substr(3, 2);
}

std::string& textIn(CallerRecord& caller, const FieldRef& field) {
  // std::get throws std::bad_variant_access if the rule names a field of another type. A table
  // checked with laidOut cannot reach that, because fieldTypesAgree rejects it at compile time.
  return caller.*std::get<std::string CallerRecord::*>(field);
}

const std::string& textOf(const CallerRecord& caller, const FieldRef& field) {
  return caller.*std::get<std::string CallerRecord::*>(field);
}

void setNumber(CallerRecord& caller, const FieldRef& field, std::int32_t value) {
  // The cast must not lose bits: byte and Int16 values fit, but 32 kilobytes is already 32768, so
  // a Kilobytes or Int32 rule needs a 32-bit field to hold its whole range.
  if (const auto* narrow = std::get_if<std::int16_t CallerRecord::*>(&field))
    caller.** narrow = static_cast<std::int16_t>(value);
  else
    caller.*std::get<std::int32_t CallerRecord::*>(field) = value;
}

std::int32_t numberOf(const CallerRecord& caller, const FieldRef& field) {
  if (const auto* narrow = std::get_if<std::int16_t CallerRecord::*>(&field)) return caller.**narrow;
  return caller.*std::get<std::int32_t CallerRecord::*>(field);
}

// The board's minutes today with the sysop's adjustment, kept to the 16 bits
// of the field.
std::int32_t minutesTodayWithAdjustment(const CallerRecord& caller, const FieldRef& field) {
  // The sum is clamped before it is narrowed: 32760 minutes with an adjustment of 20 is stored as
  // 32767 instead of wrapping to a negative number.
  return std::clamp(numberOf(caller, field) + caller.sysopTimeAdjust, std::int32_t{INT16_MIN}, std::int32_t{INT16_MAX});
}

void readField(const FieldRule& rule, std::string_view r, CallerRecord& caller, int location) {
  const std::size_t at = rule.offset;
  const FieldRef& field = rule.read;
  switch (rule.encoding) {
    // Both keep the padding in the caller's field, so a four-byte "FR  " is held with its two
    // blanks; the encodings differ in writeField.
    case Encoding::Text:
    case Encoding::TrimmedOnWrite:
      textIn(caller, field) = r.substr(at, rule.width);
      return;
    case Encoding::TrimmedText:
      textIn(caller, field) = trim(fieldText(r, at, rule.width));
      return;
    case Encoding::Flag:
      // Anything but an exact "-1" reads as false, blanks included.
      caller.*std::get<bool CallerRecord::*>(field) = r.substr(at, 2) == "-1";
      return;
    case Encoding::YesByte:
      // The test is for the byte value 1, not the character '1'.
      textIn(caller, field) = r[at] == 1 ? "Y" : "N";
      return;
    case Encoding::Byte:
      setNumber(caller, field, byteAt(r, at));
      return;
    case Encoding::Int16:
    case Encoding::MinutesToday:
      setNumber(caller, field, le::getInt16(r, at));
      return;
    case Encoding::Int32:
      setNumber(caller, field, le::getInt32(r, at));
      return;
    case Encoding::Kilobytes:
      setNumber(caller, field, le::getInt16(r, at) * 1024);
      return;
    case Encoding::PortDigit:
      setNumber(caller, field, portOfByte(r, at, location));
      return;
    case Encoding::Yymmdd:
      textIn(caller, field) = dateFromYymmdd(fieldText(r, at, rule.width));
      return;
    case Encoding::SwitchedText:
      // The switch byte is part of the width, so the text has width - 1 bytes starting one further
      // on.
      textIn(caller, field) = r[at] == '0' ? std::string() : trim(fieldText(r, at + 1, rule.width - 1));
      return;
    // These have no field to read into, and readFields skips their empty read reference before it
    // gets here.
    case Encoding::DayNumber:
    case Encoding::ChangedMark:
    case Encoding::ClockTime:
      return;
  }
}

void putByte(std::string& bytes, std::size_t offset, long long value, int location) {
  // Checked before the cast, which would otherwise store 300 as 44.
  if (value < 0 || value > 255) throw Failure(code::illegalFunctionCall, location, "value does not fit a byte field");
  bytes[offset] = static_cast<char>(value);
}

void writeField(const FieldRule& rule, const CallerRecord& caller, std::string& r, const FieldWalk& walk) {
  const std::size_t at = rule.offset;
  const FieldRef& field = rule.write;
  switch (rule.encoding) {
    case Encoding::Text:
    case Encoding::TrimmedText:
      le::putText(r, at, rule.width, textOf(caller, field));
      return;
    case Encoding::TrimmedOnWrite:
      le::putText(r, at, rule.width, trim(textOf(caller, field)));
      return;
    case Encoding::Flag:
      le::putText(r, at, 2, caller.*std::get<bool CallerRecord::*>(field) ? "-1" : " 0");
      return;
    case Encoding::Byte:
      putByte(r, at, numberOf(caller, field), walk.location);
      return;
    case Encoding::Int16:
      le::putInt16(r, at, numberOf(caller, field));
      return;
    case Encoding::Int32:
      le::putInt32(r, at, numberOf(caller, field));
      return;
    case Encoding::Kilobytes:
      // The division drops the remainder: 2047 bytes are written as 1 kilobyte and would read back
      // as 1024.
      le::putInt16(r, at, numberOf(caller, field) / 1024);
      return;
    case Encoding::Yymmdd:
      le::putText(r, at, rule.width, dateToYymmdd(textOf(caller, field)));
      return;
    case Encoding::DayNumber:
      le::putInt16(r, at, expirationDayNumber(textOf(caller, field)));
      return;
    case Encoding::SwitchedText:
      // The switch byte itself is not written, so it keeps the value the record already had.
      le::putText(r, at + 1, rule.width - 1, textOf(caller, field));
      return;
    case Encoding::ChangedMark:
      r[at] = 1;
      return;
    case Encoding::ClockTime:
      le::putText(r, at, rule.width, clockTimeText(walk.now));
      return;
    case Encoding::MinutesToday:
      le::putInt16(r, at, minutesTodayWithAdjustment(caller, field));
      return;
    case Encoding::YesByte:
    case Encoding::PortDigit:
      return;
  }
}

// The mark and the time of writing are written from no field.
bool writes(const FieldRule& rule) {
  return !std::holds_alternative<std::monostate>(rule.write) || rule.encoding == Encoding::ChangedMark ||
         rule.encoding == Encoding::ClockTime;
}

bool inWalk(const FieldRule& rule, std::size_t recordSize, const FieldWalk& walk) {
  // A field that is cut off by the record's end is left out whole, which keeps the unchecked
  // indexing in readField and writeField within the record.
  return rule.offset + rule.width <= recordSize && (rule.onlyIn == DropFileType::None || rule.onlyIn == walk.format);
}

}  // namespace

// A skipped rule leaves the caller's field as it was, so defaults set beforehand survive a short
// record.
void readFields(std::span<const FieldRule> rules, std::string_view record, CallerRecord& caller,
                const FieldWalk& walk) {
  for (const FieldRule& rule : rules)
    if (inWalk(rule, record.size(), walk) && !std::holds_alternative<std::monostate>(rule.read))
      readField(rule, record, caller, walk.location);
}

// The record is never lengthened here; the writers resize it to full size first, or the fields
// past its end would be dropped.
void writeFields(std::span<const FieldRule> rules, const CallerRecord& caller, std::string& record,
                 const FieldWalk& walk) {
  for (const FieldRule& rule : rules)
    if (inWalk(rule, record.size(), walk) && writes(rule)) writeField(rule, caller, record, walk);
}

std::int32_t expirationDayNumber(std::string_view yymmdd) {
  if (trim(yymmdd).empty()) return 0;
  std::string d(yymmdd);
  // Pads or cuts to exactly six characters, so the three substr calls below stay in range.
  d.resize(6, ' ');
  long long year = std::llround(readNumber(d.substr(0, 2))) + 1900;
  // Counts 365.25 days a year from 1900, scaled by 100 to stay in integers. For "940615" this is
  // 94 * 36525 / 100 = 34333; the day adds 15 and June adds 151, giving 34499.
  long long days = (year * 36525 - 1900LL * 36525) / 100;
  days += std::llround(readNumber(d.substr(4, 2)));
  static constexpr int beforeMonth[] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  long long month = std::llround(readNumber(d.substr(2, 2)));
  // January adds nothing, and the test also keeps an impossible month from indexing outside the
  // table.
  if (month >= 2 && month <= 12) days += beforeMonth[month];
  // Dates this late exceed 32767, so the same 16 bits read as a signed number are negative: 34499
  // becomes -31037.
  return static_cast<std::int32_t>(days & 0xFFFF);
}

}  // namespace vinylorn
