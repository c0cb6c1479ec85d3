/*
 * Turns stored code page 437 records into UTF-8 texts and checks such texts on their way back into
 * a record. Outwards, fieldsOf passes each text through shown and utf8Of; inwards, checkRecord
 * sends them through checkedText, checkEntries and the number parsers. Both ways take a short cut
 * for printable ASCII, which needs no conversion. Problems are gathered and not thrown, so one row
 * can report several, and the record may be used only when problems is empty.
 */
#include "dbtool/record_fields.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/cp437.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/utf8.h"

namespace vinylorn::dbtool {
namespace {

// Blank entries between filled ones stay as empty texts, so each entry keeps its place: "A", "",
// "B", "" gives "A", "", "B".
std::vector<std::string> filledEntries(const auto& entries) {
  std::vector<std::string> out;
  for (const std::string& entry : entries) out.push_back(shown(entry));
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

// Blank text counts as 0. The number must take up the whole text, so "12x" is refused, and so are
// "inf" and "nan", which from_chars would accept.
std::optional<double> parseNumber(std::string_view text) {
  const std::string trimmed = trim(text);
  if (trimmed.empty()) return 0.0;
  double value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The text without its trailing blanks when it is printable ASCII (its own
// code page 437, without control characters) that fits the width, as most
// texts are: nothing else about it needs checking.
std::optional<std::string_view> plainFitting(std::string_view utf8, std::size_t width) {
  if (!printableAscii(utf8)) return std::nullopt;
  while (!utf8.empty() && utf8.back() == ' ') utf8.remove_suffix(1);
  // Measured after the blanks are gone, so "AB  " fits a width of 2. Bytes can stand for
  // characters here because the text is ASCII.
  if (utf8.size() > width) return std::nullopt;
  return utf8;
}

// Checks a list against the N places of its field and fills them. The places hold the entries of
// the row checked before, so each one must be overwritten or cleared.
template <std::size_t N>
void checkEntries(std::string_view name, const std::vector<std::string>& given, std::array<std::string, N>& into,
                  CheckedRecord& checked) {
  std::vector<std::string>& problems = checked.problems;
  // Blank entries at the end do not count: 12 performers of which the last two are blank pass as
  // 10.
  std::size_t count = given.size();
  while (count > 0 && trimRight(given[count - 1]).empty()) --count;
  for (std::size_t i = std::min(count, N); i < N; ++i) into[i].clear();
  // Nothing has been cleared in this case, so the earlier row's entries are still in place; the
  // problem is what keeps them from being used.
  if (count > N) {
    problems.push_back(std::to_string(count) + " " + std::string(name) + "s, at most " + std::to_string(N));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (std::optional<std::string_view> plain = plainFitting(given[i], music::entryWidth)) {
      into[i].assign(*plain);
      // Upper-cased where it lies, so the entry keeps its room for the next row.
      for (char& c : into[i])
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      continue;
    }
    // Entries are numbered from 1 in messages, as in "performer 3".
    CheckedText entry = checkedText(std::string(name) + " " + std::to_string(i + 1), given[i], music::entryWidth);
    if (!entry.problem.empty()) problems.push_back(entry.problem);
    if (!entry.warning.empty()) checked.warnings.push_back(entry.warning);
    into[i] = upperCase(entry.text);
  }
}

}  // namespace

bool printableAscii(std::string_view text) {
  constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  // A byte below 0x20 borrows into its top bit; one of 0x7F or more has it
  // set, or sets it by adding one.
  const auto plainWord = [&](std::size_t at) {
    // memcpy because the address need not be aligned for a 64-bit read.
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    // Byte by byte: 0x1F less 0x20 gives 0xFF, top bit set; 0x20 gives 0 and passes; 0x7F plus 1
    // gives 0x80; from 0x80 up the byte has the bit itself. A borrow or carry into the next byte
    // starts only from a byte that fails anyway, so it cannot turn down a good text.
    return ((((word - ones * 0x20) & ~word) | (word + ones) | word) & highs) == 0;
  };
  // Below eight bytes there is no whole word to read, and the subtraction in the last line would
  // wrap around.
  if (text.size() < sizeof ones)
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  // With 13 bytes the loop tests bytes 0 to 7 and the last word bytes 5 to 12.
  for (std::size_t at = 0; at + sizeof ones <= text.size(); at += sizeof ones)
    if (!plainWord(at)) return false;
  // The last word, which may overlap words already tested.
  return plainWord(text.size() - sizeof ones);
}

std::string utf8Of(std::string_view cp437) { return printableAscii(cp437) ? std::string(cp437) : cp437::toUtf8(cp437); }

std::string shown(std::string_view field) {
  std::string_view text = field;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return utf8Of(text);
}

std::string numberForExport(double value) {
  // The shortest form of a double takes at most 24 characters, so the conversion cannot run out of
  // room and its error code needs no look.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

RecordFields fieldsOf(const MusicRecord& record) {
  RecordFields fields;
  fields.title = shown(record.title);
  fields.artist = shown(record.artist);
  fields.releaseYear = std::to_string(record.releaseYear);
  fields.genre = shown(record.genre);
  fields.runningTime = shown(record.runningTime);
  fields.performers = filledEntries(record.performers);
  fields.songs = filledEntries(record.songs);
  fields.ratingCount = numberForExport(record.ratingCount);
  fields.ratingTotal = numberForExport(record.ratingTotal);
  return fields;
}

// Walks the text one decoded character at a time and stops at the first that fails, so the offset
// given is the start of a character or the bad byte itself.
std::optional<ForeignCharacter> firstForeignCharacter(std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    const utf8::Decoded decoded = utf8::decodeFirst(utf8.substr(at));
    if (decoded.kind != utf8::Decoded::Kind::Character) {
      char name[64];
      std::snprintf(name, sizeof name, "the byte 0x%02X (no UTF-8)", static_cast<unsigned char>(utf8[at]));
      return ForeignCharacter{at, name};
    }
    if (!cp437::fromUnicode(decoded.codePoint)) {
      char code[16];
      // At least four hex digits, more when the code point needs them: U+20AC, U+1F3B5.
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(decoded.codePoint));
      return ForeignCharacter{at, "\"" + std::string(utf8.substr(at, decoded.length)) + "\" (" + code + ")"};
    }
    at += decoded.length;
  }
  return std::nullopt;
}

TextPosition positionOf(std::string_view text, std::size_t offset, TextPosition start) {
  TextPosition at = start;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte == '\n') {
      ++at.line;
      at.column = 1;
    } else if ((byte & 0xC0) != 0x80) {  // a character's first byte
      ++at.column;
    }
  }
  return at;
}

// Plain ASCII is its own code page 437 (control codes included), which
// most texts are: they skip the decoding.
std::optional<std::string> cp437Text(std::string_view utf8) {
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::string(utf8);
  return cp437::fromUtf8(utf8);
}

// The width is tested after conversion, where a character is one byte: "é" counts 1, not the 2
// bytes of its UTF-8. A text with a foreign character comes back empty, one that is too long comes
// back whole, each with its problem.
CheckedText checkedText(std::string_view name, std::string_view utf8, std::size_t width) {
  if (std::optional<std::string_view> plain = plainFitting(utf8, width)) return {std::string(*plain), "", ""};
  std::optional<std::string> bytes = cp437Text(utf8);
  if (!bytes) {
    const std::optional<ForeignCharacter> foreign = firstForeignCharacter(utf8);
    return {
        "",
        std::string(name) + ": " + (foreign ? foreign->name : std::string("a character")) + " is not in code page 437",
        ""};
  }
  std::string text = std::move(*bytes);
  bool replaced = false;
  for (char& c : text)
    if (isControlCharacter(c)) {
      // Done before the trailing blanks go, so a control character at the end vanishes with them
      // but still leaves its warning.
      c = ' ';
      replaced = true;
    }
  std::string warning = replaced ? std::string(name) + ": control characters became blanks" : "";
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > width) {
    std::string problem =
        std::string(name) + ": " + std::to_string(text.size()) + " characters, at most " + std::to_string(width);
    return {std::move(text), std::move(problem), std::move(warning)};
  }
  return {std::move(text), "", std::move(warning)};
}

// The count must be whole and not negative. Three votes can total 3 to 15, so 2 or 16 is refused.
bool ratingFiguresRight(double count, double total) {
  if (!std::isfinite(count) || !std::isfinite(total) || count < 0 || count != std::floor(count)) return false;
  if (count == 0) return total == 0;
  return total >= count && total <= 5 * count;
}

// The number is read as an int first, so 40000 is refused by the range test instead of wrapping in
// 16 bits. "1999a" is refused too, as the whole text must be used up.
std::optional<std::int16_t> parseYear(std::string_view text) {
  const std::string trimmed = trim(text);
  if (trimmed.empty()) return std::int16_t{0};
  int value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size() || value < -32768 || value > 32767)
    return std::nullopt;
  return static_cast<std::int16_t>(value);
}

void checkRecord(const RecordFields& fields, CheckedRecord& checked) {
  MusicRecord& record = checked.record;
  std::vector<std::string>& problems = checked.problems;
  // The object comes back from the row before: its messages must go, and the figures start at 0 so
  // that a value that cannot be read does not leave the old one behind.
  problems.clear();
  checked.warnings.clear();
  record.releaseYear = 0;
  record.ratingCount = record.ratingTotal = 0;
  const auto text = [&](std::string_view name, const std::string& value, std::size_t width, std::string& into) {
    if (std::optional<std::string_view> plain = plainFitting(value, width)) {
      // Assigning into the existing string lets it keep its room, which a newly made string would
      // not.
      into.assign(*plain);
      return;
    }
    CheckedText result = checkedText(name, value, width);
    if (!result.problem.empty()) problems.push_back(result.problem);
    if (!result.warning.empty()) checked.warnings.push_back(result.warning);
    into = std::move(result.text);
  };
  text("title", fields.title, music::titleWidth, record.title);
  text("artist", fields.artist, music::artistWidth, record.artist);
  text("genre", fields.genre, music::genreWidth, record.genre);
  text("runningTime", fields.runningTime, music::runningTimeWidth, record.runningTime);
  if (const auto year = parseYear(fields.releaseYear))
    record.releaseYear = *year;
  else
    problems.push_back("releaseYear: \"" + fields.releaseYear + "\" is no whole number from -32768 to 32767");
  checkEntries("performer", fields.performers, record.performers, checked);
  checkEntries("song", fields.songs, record.songs, checked);

  const std::optional<double> count = parseNumber(fields.ratingCount);
  const std::optional<double> total = parseNumber(fields.ratingTotal);
  // The two figures are judged together, since one is right only in the light of the other; the
  // record gets both or keeps both at 0.
  if (!count || !total) {
    problems.push_back("ratingCount and ratingTotal must be numbers");
  } else if (!ratingFiguresRight(*count, *total)) {
    problems.push_back("ratingCount " + numberForExport(*count) + " and ratingTotal " + numberForExport(*total) +
                       " are no sum of votes from 1 to 5");
  } else {
    record.ratingCount = *count;
    record.ratingTotal = *total;
  }
}

int starsOf(const MusicRecord& record) { return starsOf(record.ratingCount, record.ratingTotal); }

// A total of 0 is caught first, as an unrated record would divide 0 by 0. The cap holds damaged
// figures to five stars: one vote totalling 9 shows 5. Two votes totalling 5 average 2.5, which
// roundHalfEven takes to 2.
int starsOf(double ratingCount, double ratingTotal) {
  const double average = ratingTotal == 0 ? 0 : ratingTotal / ratingCount;
  return average > 0 ? roundHalfEven(std::min(average, 5.0)) : 0;
}

}  // namespace vinylorn::dbtool
