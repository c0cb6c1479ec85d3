// A music record as the sysop reads and writes it outside the door: UTF-8
// texts without their fill blanks, and the checks a listing from outside
// must pass before it becomes a record.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/music_record.h"

namespace vinylorn::dbtool {

struct RecordFields {
  std::string title, artist, releaseYear, genre, runningTime;
  std::vector<std::string> performers, songs;
  std::string ratingCount, ratingTotal;
};

// A stored field for people: fill blanks removed, CP437 shown as UTF-8.
std::string shown(std::string_view field);
// CP437 text as UTF-8; printable ASCII, which most texts are, as it is.
std::string utf8Of(std::string_view cp437);
// A stored text field of a record's bytes without its fill blanks, read in
// place; eight blanks are one compare, as most of a field is fill.
inline std::string_view storedText(std::string_view bytes, std::size_t offset, std::size_t width) {
  constexpr std::uint64_t blanks = 0x2020202020202020;
  const char* text = bytes.data() + offset;
  std::size_t length = width;
  while (length >= sizeof blanks) {
    std::uint64_t word;
    std::memcpy(&word, text + length - sizeof blanks, sizeof word);
    if (word != blanks) {
      // On a little-endian machine the last bytes are the word's highest:
      // its leading zero bits after the XOR count the blanks among them.
      if constexpr (std::endian::native == std::endian::little)
        return std::string_view(text, length - static_cast<std::size_t>(std::countl_zero(word ^ blanks)) / 8);
      break;
    }
    length -= sizeof blanks;
  }
  while (length > 0 && text[length - 1] == ' ') --length;
  return std::string_view(text, length);
}
// True when every byte is printable ASCII (0x20 to 0x7E), the same in CP437
// and UTF-8; eight bytes are one test.
bool printableAscii(std::string_view text);

// The shortest text that reads back as the same double.
std::string numberForExport(double value);

// A rating figure as a whole number when it is one (as votes give them), so
// that JSON shows 3, not 3.0; anything else as it is.
template <typename Json>
Json figureJson(double value) {
  if (value > -9.0e15 && value < 9.0e15 && value == static_cast<double>(static_cast<long long>(value)))
    return Json(static_cast<long long>(value));
  return Json(value);
}

// Every field of the record; performers and songs up to the last filled entry.
RecordFields fieldsOf(const MusicRecord& record);

// The record the fields describe, as the door stores it (performers and songs
// upper-cased, control characters as blanks), or the reasons it cannot be
// one: a text too wide for its field or outside code page 437, a year outside
// 16 bits, more than 10 performers or 20 songs, rating figures no votes can
// give. Warnings say what was changed to fit.
struct CheckedRecord {
  MusicRecord record;
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
};
// Written into checked, whose strings are used again: an import checks a
// million rows with one record's room.
void checkRecord(const RecordFields& fields, CheckedRecord& checked);

// One text for one field of the door: converted, control characters (which
// would act on a caller's terminal) made blanks, trailing blanks dropped,
// checked against the width. Empty problem means fine; a warning says that
// control characters were replaced.
struct CheckedText {
  std::string text;
  std::string problem;
  std::string warning;
};
CheckedText checkedText(std::string_view name, std::string_view utf8, std::size_t width);

// The first character of a UTF-8 text that code page 437 lacks, or the
// first byte that is no UTF-8: where it is (a byte offset) and how to name
// it ("\"€\" (U+20AC)", "the byte 0xFF (no UTF-8)").
struct ForeignCharacter {
  std::size_t offset = 0;
  std::string name;
};
std::optional<ForeignCharacter> firstForeignCharacter(std::string_view utf8);

// Line and column (from 1, in characters) of a byte offset in a text that
// starts at line, column.
struct TextPosition {
  int line = 1;
  int column = 1;
};
TextPosition positionOf(std::string_view text, std::size_t offset, TextPosition start = {});

// True when votes from 1 to 5 can add up to these figures (none: both 0).
bool ratingFiguresRight(double count, double total);

// A year as a whole number in 16 bits ("" is 0).
std::optional<std::int16_t> parseYear(std::string_view text);

// Stars of the record display: the average rating made whole, 0 unrated.
int starsOf(const MusicRecord& record);
int starsOf(double ratingCount, double ratingTotal);

}  // namespace vinylorn::dbtool
