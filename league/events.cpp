/*
 * Turns events into their one-line wire form and back, and builds and checks the global ids that
 * tie each event to the board its album came from. Everything rests on one spelling per value: the
 * reading side takes just what the writing side would produce, so equal events are equal lines and
 * can be compared as text. Encoding goes through escapeText and albumFields. Decoding splits the
 * line at its bars, checks the album id, then tests each field by the rules of its kind, and any
 * failure turns the whole line down with nullopt. The functions keep no state between calls.
 */
#include "league/events.h"

#include <charconv>
#include <vector>

#include "core/text.h"
#include "records/comments.h"

namespace vinylorn::league {
namespace {

constexpr std::size_t albumFieldCount = 35;  // title, artist, year, genre, time, 10 performers, 20 songs

// Writer and reader share this test, so a change here alters which lines are valid on both sides
// at once. The parameter is unsigned because a plain char may be negative from 128 on and would
// then pass for a control byte.
bool escaped(unsigned char c) { return c < 32 || c >= 127 || c == '|' || c == '%'; }

// Trailing blanks go first, so a padded field and its bare text give the same result. "A|B  "
// becomes "A%7CB": the bar is byte 0x7C, whose high half gives '7' and low half 'C'.
std::string escapeText(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : trimRight(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (!escaped(byte)) {
      out += c;
      continue;
    }
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 15];
  }
  return out;
}

// The value of an upper-case hex digit, -1 for anything else.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Refuses a raw byte that escapeText would have escaped, as well as an escape it would not have
// made, such as "%41" for a plain "A". The width is held against the decoded bytes, so "%7C"
// counts as one.
std::optional<std::string> unescapeText(std::string_view text, std::size_t width) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (escaped(static_cast<unsigned char>(text[i]))) return std::nullopt;
      out += text[i];
      continue;
    }
    // Two digits must follow the percent sign. For "%7" at position 0 the test is 2 >= 2, which
    // stops the reads below from running past the end.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
    // Only the escapes the writer makes: a text has one spelling, so equal
    // events are equal lines.
    if (high < 0 || low < 0 || !escaped(static_cast<unsigned char>(high * 16 + low))) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Steps over the first digit and onto the second; the loop's own increment then leaves the
    // escape.
    i += 2;
  }
  if (out.size() > width) return std::nullopt;
  return out;
}

// Empty fields are kept, so "a||b" gives three and an empty line gives one, which lets callers
// check exact counts. The views point into the line, whose text must outlive them.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t bar = line.find('|', start);
    fields.push_back(line.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    if (bar == std::string_view::npos) return fields;
    start = bar + 1;
  }
}

// Comparing with std::to_string leaves one spelling per number: "007" and "-0" parse but are
// refused. A value too large for the type fails in from_chars, and leftover characters show as an
// end before the text's own.
template <typename Number>
std::optional<Number> numberField(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || std::to_string(value) != text)
    return std::nullopt;
  return value;
}

// Only the one spelling of an address, so that equal boards compare equal.
bool validBoard(std::string_view text) {
  const std::optional<FtnAddress> address = parseAddress(text);
  return address && addressText(*address) == text;
}

// A caller's name as the data files compare it: upper case, 30 at most.
std::optional<std::string> callerField(std::string_view text) {
  // Trailing blanks are refused because escapeText would drop them on the way out, and the name
  // would no longer match its own line.
  std::optional<std::string> name = unescapeText(text, 30);
  if (!name || name->empty() || *name != upperCase(*name) || trimRight(*name) != *name) return std::nullopt;
  return name;
}

}  // namespace

std::string globalId(const FtnAddress& origin, std::uint64_t serial) {
  return addressText(origin) + "#" + std::to_string(serial);
}

std::optional<FtnAddress> originOf(std::string_view album) {
  const std::size_t hash = album.find('#');
  if (hash == std::string_view::npos || !validBoard(album.substr(0, hash))) return std::nullopt;
  const std::optional<std::uint64_t> serial = numberField<std::uint64_t>(album.substr(hash + 1));
  if (!serial || std::to_string(*serial) != album.substr(hash + 1)) return std::nullopt;
  return parseAddress(album.substr(0, hash));
}

// The order here is a contract with the indexes in recordOfFields: five leading fields, then
// performers, then songs. Escaping each text keeps a bar inside a title from being read as a field
// break.
std::string albumFields(const MusicRecord& record) {
  std::string fields = escapeText(record.title) + "|" + escapeText(record.artist) + "|" +
                       std::to_string(record.releaseYear) + "|" + escapeText(record.genre) + "|" +
                       escapeText(record.runningTime);
  for (const std::string& performer : record.performers) fields += "|" + escapeText(performer);
  for (const std::string& song : record.songs) fields += "|" + escapeText(song);
  return fields;
}

// Each text is paired with its place in the split line and its width, then all are decoded in one
// loop. One bad text or year refuses the whole record, so no half-filled one gets out.
std::optional<MusicRecord> recordOfFields(std::string_view text) {
  const std::vector<std::string_view> fields = splitFields(text);
  if (fields.size() != albumFieldCount) return std::nullopt;
  MusicRecord record;
  struct Text {
    std::string* field;
    std::size_t width;
    std::size_t index;
  };
  std::vector<Text> texts = {{&record.title, music::titleWidth, 0},
                             {&record.artist, music::artistWidth, 1},
                             {&record.genre, music::genreWidth, 3},
                             {&record.runningTime, music::runningTimeWidth, 4}};
  // Performers take indexes 5 to 14 and songs 15 to 34, which together with the first five make up
  // albumFieldCount.
  for (std::size_t i = 0; i < 10; ++i) texts.push_back({&record.performers[i], music::entryWidth, 5 + i});
  for (std::size_t i = 0; i < 20; ++i) texts.push_back({&record.songs[i], music::entryWidth, 15 + i});
  for (const Text& field : texts) {
    std::optional<std::string> value = unescapeText(fields[field.index], field.width);
    if (!value) return std::nullopt;
    *field.field = fixedField(*value, field.width);
  }
  // The year is the one field that is no text, hence the gap at index 2 in the table above. A year
  // such as 40000 does not fit 16 bits and is refused.
  const std::optional<std::int16_t> year = numberField<std::int16_t>(fields[2]);
  if (!year) return std::nullopt;
  record.releaseYear = *year;
  return record;
}

std::string encodeEvent(const Event& event) {
  switch (event.kind) {
    case EventKind::Album:
      // The fields are already escaped by albumFields; escaping them again would turn each "%"
      // into "%25".
      return "A|" + event.album + "|" + std::to_string(event.version) + "|" + event.fields;
    case EventKind::Removal:
      return "R|" + event.album + "|" + event.board;
    case EventKind::Vote:
      return "V|" + event.album + "|" + event.board + "|" + escapeText(event.caller) + "|" +
             std::to_string(event.rating);
    case EventKind::Comment: {
      std::string line = "C|" + event.album + "|" + event.board + "|" + escapeText(event.caller);
      // Empty lines are written too, so a comment comes to nine fields, the count decodeEvent
      // insists on.
      for (const std::string& text : event.lines) line += "|" + escapeText(text);
      return line;
    }
  }
  return {};
}

std::optional<Event> decodeEvent(std::string_view line) {
  const std::vector<std::string_view> fields = splitFields(line);
  // Three fields is the size of a removal, the shortest event. The length test on the first field
  // also makes reading its first character below valid.
  if (fields.size() < 3 || fields[0].size() != 1 || !originOf(fields[1])) return std::nullopt;
  Event event;
  event.album = std::string(fields[1]);
  switch (fields[0][0]) {
    case 'A': {
      event.kind = EventKind::Album;
      const std::optional<std::uint32_t> version =
          fields.size() > 3 ? numberField<std::uint32_t>(fields[2]) : std::nullopt;
      if (!version || *version < 1) return std::nullopt;
      event.version = *version;
      // The album text is the rest of the line after three fields and their three bars. In
      // "A|21:1/200#17|2|..." that is 1 + 11 + 1 + 3, so it starts at offset 16.
      event.fields = std::string(line.substr(fields[0].size() + fields[1].size() + fields[2].size() + 3));
      const std::optional<MusicRecord> record = recordOfFields(event.fields);
      // Writing the record out again and comparing catches what unescapeText lets through, such as
      // trailing blanks in a title, so the stored fields can be compared as plain strings.
      if (!record || albumFields(*record) != event.fields) return std::nullopt;
      return event;
    }
    case 'R':
      event.kind = EventKind::Removal;
      event.board = std::string(fields[2]);
      if (fields.size() != 3 || !validBoard(event.board)) return std::nullopt;
      return event;
    case 'V': {
      event.kind = EventKind::Vote;
      if (fields.size() != 5 || !validBoard(fields[2])) return std::nullopt;
      event.board = std::string(fields[2]);
      const std::optional<std::string> caller = callerField(fields[3]);
      const std::optional<int> rating = numberField<int>(fields[4]);
      if (!caller || !rating || *rating < 1 || *rating > 5) return std::nullopt;
      event.caller = *caller;
      event.rating = *rating;
      return event;
    }
    case 'C': {
      event.kind = EventKind::Comment;
      if (fields.size() != 9 || !validBoard(fields[2])) return std::nullopt;
      event.board = std::string(fields[2]);
      const std::optional<std::string> caller = callerField(fields[3]);
      if (!caller) return std::nullopt;
      event.caller = *caller;
      for (std::size_t i = 0; i < 5; ++i) {
        std::optional<std::string> text = unescapeText(fields[4 + i], comments::lineWidth);
        if (!text || trimRight(*text) != *text) return std::nullopt;
        event.lines[i] = *text;
      }
      return event;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vinylorn::league
