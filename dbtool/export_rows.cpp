/*
 * Appends one stored record, given as its raw bytes, to the caller's string as a CSV row or a JSON
 * object. Fields are cut from the bytes by offset and width, then escaped by the rules of the
 * chosen form. Text is turned from CP437 into UTF-8 before it is escaped; the CSV side skips that
 * step for printable ASCII, the JSON side runs its texts through one scratch string. Neither form
 * clears the output, so rows pile up until the caller empties it.
 */
#include "dbtool/export_rows.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "core/cp437.h"
#include "core/little_endian.h"
#include "dbtool/record_fields.h"
#include "records/music_record.h"

namespace vinylorn::dbtool {
namespace {

constexpr std::size_t performerCount = 10, songCount = 20;

// CP437 as UTF-8; printable ASCII as it is.
bool plainAscii(char c) { return c >= 0x20 && c < 0x7F; }

// Runs of printable ASCII are copied whole and the byte that stops a run is converted alone: "Caf"
// and 0x82 give "Caf" and then the two bytes of "é".
void appendUtf8(std::string& out, std::string_view cp437) {
  for (std::size_t at = 0; at < cp437.size();) {
    std::size_t end = at;
    while (end < cp437.size() && plainAscii(cp437[end])) ++end;
    out.append(cp437.substr(at, end - at));
    // The run reached the end, so there is no byte at end to convert.
    if (end == cp437.size()) return;
    out += cp437::glyphUtf8(static_cast<unsigned char>(cp437[end]));
    at = end + 1;
  }
}

// How many of the entries from offset count: up to the last filled one,
// the one that holds the last byte that is no blank. Most records fill few
// of their 30 entries, and blanks are passed a word at a time.
std::size_t filledEntries(std::string_view bytes, std::size_t offset, std::size_t count) {
  // Rounded up, so a partly used entry counts: were entries 30 wide, 61 used bytes would give (61
  // + 29) / 30 = 3. A blank entry before the last filled one is counted too and so keeps its
  // place.
  const std::size_t used = storedText(bytes, offset, count * music::entryWidth).size();
  return (used + music::entryWidth - 1) / music::entryWidth;
}

void appendNumber(std::string& out, double value) {
  char buffer[32];
  // The shortest text that reads back as the same double, whatever the locale; it can be an
  // exponent, as 1e+05 for 100000. The longest takes 24 characters, so the buffer has room.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The field's text with each double quote doubled.
void appendQuotesDoubled(std::string& out, std::string_view field) {
  for (std::size_t at = 0; at < field.size();) {
    // find gives npos when no quote is left; min turns that into the field's end.
    const std::size_t quote = std::min(field.find('"', at), field.size());
    out.append(field.substr(at, quote - at));
    if (quote == field.size()) break;
    out += "\"\"";
    at = quote + 1;
  }
}

// A CSV field quoted only when it has to be, as csvRow quotes.
void appendCsvField(std::string& out, std::string_view field) {
  const bool special =
      std::any_of(field.begin(), field.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
  // A blank at either end is quoted too. front and back need a character, hence the test for an
  // empty field first.
  const bool quoted = special || (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  if (!quoted) {
    out += field;
    return;
  }
  out += '"';
  appendQuotesDoubled(out, field);
  out += '"';
}

// A stored text as a CSV field: printable ASCII, which most texts are, is
// its own UTF-8 and goes straight from the record; any other is converted
// in the scratch cell first.
void appendCsvText(std::string& out, std::string& cell, std::string_view text) {
  if (printableAscii(text)) return appendCsvField(out, text);
  cell.clear();
  appendUtf8(cell, text);
  appendCsvField(out, cell);
}

// Performers or songs as one CSV cell, an entry a line. When the entries
// are printable ASCII they go straight from the record: two or more lines
// always need the quotes.
void appendCsvEntries(std::string& out, std::string& cell, std::string_view bytes, std::size_t offset,
                      std::size_t count) {
  // Views into the record, not copies; just the first filled ones are set.
  std::array<std::string_view, std::max(performerCount, songCount)> entries;
  const std::size_t filled = filledEntries(bytes, offset, count);
  bool plain = true, quotes = false;
  for (std::size_t i = 0; i < filled; ++i) {
    entries[i] = storedText(bytes, offset + i * music::entryWidth, music::entryWidth);
    plain = plain && printableAscii(entries[i]);
    quotes = quotes || entries[i].find('"') != std::string_view::npos;
  }
  if (!plain) {
    // The joined cell holds its line ends, so appendCsvField finds them and adds the quotes
    // itself.
    cell.clear();
    for (std::size_t i = 0; i < filled; ++i) {
      if (i) cell += '\n';
      appendUtf8(cell, entries[i]);
    }
    return appendCsvField(out, cell);
  }
  // There is no line end here, so a lone entry may do without quotes, and no entry gives an empty
  // field.
  if (filled <= 1) return appendCsvField(out, filled == 1 ? entries[0] : std::string_view());
  out += '"';
  for (std::size_t i = 0; i < filled; ++i) {
    if (i) out += '\n';
    if (quotes)
      appendQuotesDoubled(out, entries[i]);
    else
      out += entries[i];
  }
  out += '"';
}

// Without the cast, the UTF-8 bytes from 0x80 up would be negative where char is signed, and would
// count as control characters.
bool plainInJson(char c) { return static_cast<unsigned char>(c) >= 0x20 && c != '"' && c != '\\'; }

void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::size_t end = at;
    while (end < text.size() && plainInJson(text[end])) ++end;
    out.append(text.substr(at, end - at));
    if (end == text.size()) break;
    // The loop's own step then passes the escaped character.
    at = end;
    const char c = text[at];
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

void appendFigure(std::string& out, double value) {
  // The range is tested before the cast, which is undefined for a double that long long cannot
  // hold; NaN fails the comparisons and goes to dump. Below 9.0e15 a double holds whole numbers
  // exactly, so 12.0 is written as 12, while 12.5 takes the other way.
  if (value > -9.0e15 && value < 9.0e15 && value == static_cast<double>(static_cast<long long>(value))) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(value));
    out.append(buffer, result.ptr);
    return;
  }
  out += figureJson<nlohmann::json>(value).dump();
}

}  // namespace

void appendCsvRecord(std::string& out, std::string_view bytes) {
  std::string cell;
  const auto text = [&](std::size_t offset, std::size_t width) {
    appendCsvText(out, cell, storedText(bytes, offset, width));
    out += ',';
  };
  const auto entries = [&](std::size_t offset, std::size_t count) {
    appendCsvEntries(out, cell, bytes, offset, count);
    out += ',';
  };
  text(music::titleOffset, music::titleWidth);
  text(music::artistOffset, music::artistWidth);
  char year[8];
  // The longest int16, -32768, is six characters. to_chars writes no zero byte, so the pointer it
  // returns marks the end.
  out.append(year, std::to_chars(year, year + sizeof year, le::getInt16(bytes, music::releaseYearOffset)).ptr);
  out += ',';
  text(music::genreOffset, music::genreWidth);
  text(music::runningTimeOffset, music::runningTimeWidth);
  entries(music::performersOffset, performerCount);
  entries(music::songsOffset, songCount);
  appendNumber(out, le::getDouble(bytes, music::ratingCountOffset));
  out += ',';
  appendNumber(out, le::getDouble(bytes, music::ratingTotalOffset));
  out += "\r\n";
}

void appendJsonRecord(std::string& out, std::string_view bytes) {
  std::string cell;
  const auto text = [&](const char* key, std::size_t offset, std::size_t width) {
    cell.clear();
    appendUtf8(cell, storedText(bytes, offset, width));
    out += key;
    appendJsonString(out, cell);
  };
  const auto entries = [&](const char* key, std::size_t offset, std::size_t count) {
    out += key;
    out += '[';
    const std::size_t filled = filledEntries(bytes, offset, count);
    for (std::size_t i = 0; i < filled; ++i) {
      if (i) out += ',';
      cell.clear();
      appendUtf8(cell, storedText(bytes, offset + i * music::entryWidth, music::entryWidth));
      appendJsonString(out, cell);
    }
    out += ']';
  };
  // The keys come with their punctuation: this one opens the object and the later ones begin with
  // the comma, so the order of the calls matters.
  text("{\"title\":", music::titleOffset, music::titleWidth);
  text(",\"artist\":", music::artistOffset, music::artistWidth);
  out += ",\"releaseYear\":" + std::to_string(le::getInt16(bytes, music::releaseYearOffset));
  text(",\"genre\":", music::genreOffset, music::genreWidth);
  text(",\"runningTime\":", music::runningTimeOffset, music::runningTimeWidth);
  entries(",\"performers\":", music::performersOffset, performerCount);
  entries(",\"songs\":", music::songsOffset, songCount);
  out += ",\"ratingCount\":";
  appendFigure(out, le::getDouble(bytes, music::ratingCountOffset));
  out += ",\"ratingTotal\":";
  appendFigure(out, le::getDouble(bytes, music::ratingTotalOffset));
  out += '}';
}

}  // namespace vinylorn::dbtool
