/*
 * Reads records to import out of a CSV, JSON or Discogs file, one row for each call. ImportRows
 * picks a reader for the format and hands its calls on; the readers draw their bytes from Input,
 * which loads the file in blocks and counts lines and columns as bytes are taken. Both CSV readers
 * share nextCsvRow and map cells by the header read in their constructors, while the JSON reader
 * cuts the array into elements and parses them singly. Faults within a row's values are gathered
 * in the row's problems or warnings; what makes the file unreadable is thrown with its line.
 */
#include "dbtool/import_rows.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>

#include "core/cp437.h"
#include "core/text.h"
#include "dbtool/csv.h"
#include "dbtool/tool.h"

namespace vinylorn::dbtool {
namespace {

using json = nlohmann::ordered_json;

// The file's bytes a block at a time, with the line and column reached.
class Input {
 public:
  // Binary, so that line ends are not translated and raw holds the file's own bytes.
  explicit Input(const std::string& path) : path_(path), file_(path, std::ios::binary) {
    if (!file_) throw ToolError("cannot read " + path);
  }

  // An int, so that the byte 0xFF comes back as 255 and stays apart from the -1 for the end of the
  // file.
  int peek() {
    if (at_ == block_.size() && !refill()) return -1;
    return static_cast<unsigned char>(block_[at_]);
  }
  // The next byte (peek first: there is one), counted into the position.
  char take() {
    const char c = block_[at_++];
    if (c == '\n') {
      ++position_.line;
      position_.column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      // UTF-8 continuation bytes (10xxxxxx) do not move the column: the two bytes of "é" are one
      // column.
      ++position_.column;
    }
    return c;
  }
  TextPosition position() const { return position_; }

  // Up to and with the line end that ends the CSV row, appended to row;
  // the rest of the file when no row end is left.
  void takeCsvRow(std::string& row) {
    // Kept across the blocks of one row, so that a quote opened in one block is still open in the
    // next.
    CsvRowEnds rowEnds;
    while (at_ < block_.size() || refill()) {
      const std::size_t from = at_;
      // The search covers just the unread part of the block, so end counts from there and from is
      // added back below.
      const std::size_t end = rowEnds.find(std::string_view(block_).substr(from));
      const bool ended = end != std::string_view::npos;
      at_ = ended ? from + end : block_.size();
      const std::string_view taken = std::string_view(block_).substr(from, at_ - from);
      row += taken;
      count(taken);
      if (ended) return;
    }
  }

  // A UTF-8 byte order mark, which some editors write first.
  void skipByteOrderMark() {
    for (const char mark : std::string_view("\xEF\xBB\xBF")) {
      // peek gives 0 to 255, while mark is negative where char is signed; without the cast they
      // would not match.
      if (peek() != static_cast<unsigned char>(mark)) return;
      take();
    }
  }

 private:
  // A row has few line ends among many bytes: find, which is memchr, skips
  // from one to the next.
  void count(std::string_view taken) {
    // Must move the position as take does. For "ab\ncd" the line goes up by one and the column
    // restarts at 1, then "cd" brings it to 3.
    std::size_t afterLastLine = 0;
    for (std::size_t line = taken.find('\n'); line != std::string_view::npos; line = taken.find('\n', line + 1)) {
      ++position_.line;
      position_.column = 1;
      afterLastLine = line + 1;
    }
    taken.remove_prefix(afterLastLine);
    position_.column += static_cast<int>(std::count_if(
        taken.begin(), taken.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  }

  bool refill() {
    constexpr std::size_t blockSize = 1 << 20;
    // Overwrites the block, so the old one must be used up first; both callers ask only when at_
    // is at its end.
    block_.resize(blockSize);
    file_.read(block_.data(), static_cast<std::streamsize>(blockSize));
    // A short last read sets eof and fail but not bad, so reaching the end is no error. A further
    // read gets zero bytes and leaves the block empty.
    if (file_.bad()) throw ToolError("cannot read " + path_);
    block_.resize(static_cast<std::size_t>(file_.gcount()));
    at_ = 0;
    return !block_.empty();
  }

  std::string path_;
  std::ifstream file_;
  std::string block_;
  std::size_t at_ = 0;
  TextPosition position_;
};

std::string lowered(std::string_view text) { return lowerCase(trim(text)); }

// The cell's lines (a CR before a line end dropped, a last line end giving
// an empty last entry) written over the entries already there.
void splitCell(std::string_view cell, std::vector<std::string>& entries) {
  // "a\r\nb\n" gives "a", "b" and ""; an empty cell gives no entries.
  std::size_t count = 0;
  const auto add = [&](std::string_view entry) {
    if (count < entries.size())
      entries[count].assign(entry);
    else
      entries.emplace_back(entry);
    ++count;
  };
  for (std::size_t start = 0; start < cell.size();) {
    const std::size_t end = cell.find('\n', start);
    if (end == std::string_view::npos) {
      add(cell.substr(start));
      break;
    }
    // end > start keeps an empty line from looking at the character before it, which belongs to
    // the previous line or lies outside the cell.
    const std::size_t lineEnd = end > start && cell[end - 1] == '\r' ? end - 1 : end;
    add(cell.substr(start, lineEnd - start));
    start = end + 1;
  }
  // The loop stops once start reaches the cell's end, so the empty entry after a last line end is
  // added here.
  if (!cell.empty() && cell.back() == '\n') add("");
  // Drops what a longer list from the row before left behind.
  entries.resize(count);
}

// One CSV row's text, up to and with its line end outside quotes; the
// fields read by readCsv. Empty lines are no rows.
std::optional<CsvRow> nextCsvRow(Input& in, ImportRow& row) {
  for (;;) {
    // Set anew on each round, so that after empty lines it names the row's own line and not
    // theirs.
    row.start = in.position();
    row.raw.clear();
    in.takeCsvRow(row.raw);
    // An empty line still has its line end in raw; nothing at all means the end of the file.
    if (row.raw.empty()) return std::nullopt;
    std::vector<CsvRow> rows;
    try {
      rows = readCsv(row.raw);
    } catch (const CsvError& error) {
      throw CsvError(row.start.line + error.line - 1, error.what());
    }
    // The reader and the row ends follow one quote rule; should they ever
    // part, a row run into the one before is refused, never dropped.
    if (rows.size() > 1) throw CsvError(row.start.line + rows[1].line - 1, "a row runs into the one before it");
    if (!rows.empty()) return std::move(rows[0]);
  }
}

void takeJsonText(const json& object, const char* key, std::string& into, ImportRow& row) {
  const auto found = object.find(key);
  // A missing key is no problem: the field stays as it was, which is empty because JsonRows::next
  // resets the fields first.
  if (found == object.end()) return;
  if (found->is_string())
    into = found->get<std::string>();
  else if (found->is_number())
    into = found->dump();
  else
    row.problems.push_back(std::string(key) + ": neither text nor a number");
}

void takeJsonEntries(const json& object, const char* key, std::vector<std::string>& into, ImportRow& row) {
  const auto found = object.find(key);
  if (found == object.end()) return;
  // All or nothing: one entry that is no string refuses the whole list. An empty array passes and
  // adds nothing.
  const bool texts = found->is_array() &&
                     std::all_of(found->begin(), found->end(), [](const json& entry) { return entry.is_string(); });
  if (!texts) {
    row.problems.push_back(std::string(key) + ": not a list of texts");
    return;
  }
  for (const json& entry : *found) into.push_back(entry.get<std::string>());
}

// Must name the same keys as the calls in takeJsonRecord: a key missing here would be reported as
// unknown although it is read.
const std::vector<std::string> recordKeys = {"title",      "artist", "releaseYear", "genre",      "runningTime",
                                             "performers", "songs",  "ratingCount", "ratingTotal"};

void takeJsonRecord(const json& object, ImportRow& row) {
  if (!object.is_object()) {
    row.problems.push_back("not a record object");
    return;
  }
  // Unknown keys do not stop the row; the known ones are still read, so that one pass reports the
  // problems together.
  for (const auto& [key, value] : object.items())
    if (std::find(recordKeys.begin(), recordKeys.end(), key) == recordKeys.end())
      row.problems.push_back("unknown field \"" + key + "\"");
  RecordFields& fields = row.fields;
  takeJsonText(object, "title", fields.title, row);
  takeJsonText(object, "artist", fields.artist, row);
  takeJsonText(object, "releaseYear", fields.releaseYear, row);
  takeJsonText(object, "genre", fields.genre, row);
  takeJsonText(object, "runningTime", fields.runningTime, row);
  takeJsonEntries(object, "performers", fields.performers, row);
  takeJsonEntries(object, "songs", fields.songs, row);
  takeJsonText(object, "ratingCount", fields.ratingCount, row);
  takeJsonText(object, "ratingTotal", fields.ratingTotal, row);
}

// Discogs texts are whatever the release says: what code page 437 lacks
// becomes "?" and a text too long for the door is cut as the door cuts typing.
std::string discogsText(const char* name, const std::string& utf8, std::size_t width, ImportRow& row) {
  std::string bytes;
  bool replaced = false;
  for (std::size_t i = 0; i < utf8.size();) {
    // The lead byte tells how long the character is, so one that is lacking becomes one "?" and
    // not one for each of its bytes: "€" starts with 0xE2 and is passed over as three. substr
    // stops at the text's end if the last character is incomplete.
    std::size_t length = 1;
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    const std::optional<std::string> one = cp437::fromUtf8(std::string_view(utf8).substr(i, length));
    if (one) {
      bytes += *one;
    } else {
      bytes += '?';
      replaced = true;
    }
    i += length;
  }
  if (replaced) row.warnings.push_back(std::string(name) + ": characters outside code page 437 became \"?\"");
  // Trimmed before measuring, so that outer blanks cause no cut. The width is compared with CP437
  // bytes, one to a character, which is why the conversion comes first.
  bytes = trim(bytes);
  if (bytes.size() > width) {
    row.warnings.push_back(std::string(name) + " cut to " + std::to_string(width) + " characters");
    bytes.resize(width);
  }
  // The cut can fall just after a blank, so the end is trimmed again. The result goes back to
  // UTF-8.
  return cp437::toUtf8(trimRight(bytes));
}

// "Nirvana (2)": Discogs numbers artists who share a name.
std::string withoutDiscogsNumber(const std::string& artist) {
  std::string trimmed = trim(artist);
  const std::size_t open = trimmed.rfind(" (");
  // An empty artist has no " (" and returns before back() is reached.
  if (open == std::string::npos || trimmed.back() != ')') return trimmed;
  // "Nirvana (2)" has 11 characters and open is 7, so the digits start at 9 and are 11 - 7 - 3 = 1
  // long. "(Live)" holds other characters and stays part of the name.
  const std::string digits = trimmed.substr(open + 2, trimmed.size() - open - 3);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return trimmed;
  return trimmed.substr(0, open);
}

}  // namespace

struct ImportRows::Reader {
  // Virtual because ImportRows deletes its reader through this base.
  virtual ~Reader() = default;
  virtual bool next(ImportRow& row) = 0;
};

namespace {

// A row begun afresh, except the CSV reader's room.
void clearFindings(ImportRow& row) {
  row.problems.clear();
  row.warnings.clear();
}

}  // namespace

namespace {

// The tool's own CSV: a header row naming export's columns in any order.
class CsvRows : public ImportRows::Reader {
 public:
  explicit CsvRows(const std::string& path) : in_(path) {
    in_.skipByteOrderMark();
    ImportRow header;
    const std::optional<CsvRow> headings = nextCsvRow(in_, header);
    // An empty file has no header and is no error: no columns are set and next returns false at
    // once.
    if (!headings) return;
    // The keys are lower case because headings are looked up through lowered, which makes case and
    // outer blanks in the header irrelevant. The values say which member of RecordFields a column
    // fills.
    static const std::map<std::string, std::string RecordFields::*> textColumns = {
        {"title", &RecordFields::title},
        {"artist", &RecordFields::artist},
        {"releaseyear", &RecordFields::releaseYear},
        {"genre", &RecordFields::genre},
        {"runningtime", &RecordFields::runningTime},
        {"ratingcount", &RecordFields::ratingCount},
        {"ratingtotal", &RecordFields::ratingTotal}};
    static const std::map<std::string, std::vector<std::string> RecordFields::*> entryColumns = {
        {"performers", &RecordFields::performers}, {"songs", &RecordFields::songs}};
    for (const std::string& heading : headings->fields) {
      const std::string name = lowered(heading);
      if (auto found = textColumns.find(name); found != textColumns.end()) {
        columns_.push_back({found->second, nullptr});
      } else if (auto entries = entryColumns.find(name); entries != entryColumns.end()) {
        columns_.push_back({nullptr, entries->second});
      } else {
        throw CsvError(header.start.line, "unknown column \"" + heading + "\" (the columns are those export writes)");
      }
    }
  }

  bool next(ImportRow& row) override {
    std::optional<CsvRow> csv = nextCsvRow(in_, row);
    if (!csv) return false;
    // Cleared once a row is there, and before the cell count below may add a problem. Fields
    // without a column in the header keep what the caller's row holds.
    clearFindings(row);
    std::vector<std::string>& cells = csv->fields;
    // Surplus cells are reported but do not stop the row; the first ones are still stored by
    // column.
    if (cells.size() > columns_.size())
      row.problems.push_back(std::to_string(cells.size()) + " fields, the header has " +
                             std::to_string(columns_.size()));
    // A column the row lacks is empty.
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const std::string_view cell = c < cells.size() ? std::string_view(cells[c]) : std::string_view();
      if (columns_[c].text)
        (row.fields.*columns_[c].text).assign(cell);
      else
        splitCell(cell, row.fields.*columns_[c].entries);
    }
    return true;
  }

 private:
  // One of the two pointers is set and the other is null; next tests text to choose between a
  // plain copy and a split into entries.
  struct Column {
    std::string RecordFields::*text;
    std::vector<std::string> RecordFields::*entries;
  };
  Input in_;
  std::vector<Column> columns_;
};

// Discogs' collection CSV: Artist, Title, Released and more, by name.
class DiscogsRows : public ImportRows::Reader {
 public:
  explicit DiscogsRows(const std::string& path) : in_(path) {
    in_.skipByteOrderMark();
    ImportRow header;
    const std::optional<CsvRow> headings = nextCsvRow(in_, header);
    if (!headings) throw CsvError(1, "no header row");
    // emplace keeps the first of two headings with the same name.
    for (std::size_t c = 0; c < headings->fields.size(); ++c) column_.emplace(lowered(headings->fields[c]), c);
    for (const char* needed : {"artist", "title"})
      if (!column_.count(needed))
        throw CsvError(header.start.line, std::string("no column \"") + needed + "\": not a Discogs collection export");
  }

  bool next(ImportRow& row) override {
    const std::optional<CsvRow> csv = nextCsvRow(in_, row);
    if (!csv) return false;
    clearFindings(row);
    // Discogs rows fill four fields; the reset keeps the others from holding values of an earlier
    // row.
    row.fields = RecordFields{};
    // A column the file lacks, or a row too short to reach it, gives an empty text.
    const auto cell = [&](const char* name) -> std::string {
      const auto found = column_.find(name);
      return found != column_.end() && found->second < csv->fields.size() ? csv->fields[found->second] : std::string();
    };
    row.fields.title = discogsText("Title", cell("title"), music::titleWidth, row);
    // The number comes off before the cut, so that it takes up none of the width.
    row.fields.artist = discogsText("Artist", withoutDiscogsNumber(cell("artist")), music::artistWidth, row);
    row.fields.genre = discogsText("Genre", cell("genre"), music::genreWidth, row);
    // "1977", "1977-05-00" or "0"/"" when unknown.
    const std::string released = trim(cell("released"));
    // "1977-05-00" is cut at position 4 to "1977"; without a dash find gives npos and substr keeps
    // the whole text.
    row.fields.releaseYear = released.substr(0, released.find('-'));
    return true;
  }

 private:
  Input in_;
  std::map<std::string, std::size_t> column_;
};

// A JSON array of record objects, split into its elements as it is read:
// only one element is ever parsed and held.
class JsonRows : public ImportRows::Reader {
 public:
  explicit JsonRows(const std::string& path) : in_(path) {
    in_.skipByteOrderMark();
    skipBlanks();
    if (in_.peek() != '[') throw CsvError(in_.position().line, "the JSON is no array of records");
    in_.take();
    skipBlanks();
    // An empty array is finished here, since next would otherwise try to read an element first.
    if (in_.peek() == ']') end();
  }

  bool next(ImportRow& row) override {
    if (ended_) return false;
    // From the second call on, the input stands at the "," or "]" where readElement stopped.
    if (started_) {
      skipBlanks();
      const int c = in_.peek();
      if (c == ']') {
        end();
        return false;
      }
      if (c != ',') throw CsvError(in_.position().line, "not JSON: a \",\" or \"]\" is missing between records");
      in_.take();
      skipBlanks();
    }
    started_ = true;
    clearFindings(row);
    row.fields = RecordFields{};
    // Taken after the blanks are skipped, so that it is the place of the first byte in raw, on
    // which the error line below relies.
    row.start = in_.position();
    row.raw.clear();
    // After a comma with no element behind it, raw is empty; json::parse refuses that and the
    // error is thrown on as a CsvError.
    readElement(row.raw);
    try {
      takeJsonRecord(json::parse(row.raw), row);
    } catch (const json::parse_error& error) {
      // The parser counts bytes from 1 and positionOf is given an offset from 0; the test keeps a
      // zero from wrapping round.
      const std::size_t at = error.byte > 0 ? error.byte - 1 : 0;
      throw CsvError(positionOf(row.raw, at, row.start).line, std::string("not JSON: ") + error.what());
    }
    return true;
  }

 private:
  void skipBlanks() {
    for (int c = in_.peek(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = in_.peek()) in_.take();
  }

  // Up to the "," or "]" that ends the element at the array's own depth.
  void readElement(std::string& text) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (;;) {
      const int c = in_.peek();
      if (c < 0) throw CsvError(in_.position().line, "not JSON: the array of records is not closed");
      // The ending character is left in the input for next to judge. In {"songs":["a","b"]} the
      // inner commas are at depth 1 or 2 and do not end the element.
      if (!inString && depth == 0 && (c == ',' || c == ']')) break;
      text += in_.take();
      if (inString) {
        // A character after a backslash is passed over, so \" does not close the string and the
        // second of two backslashes escapes nothing. Brackets and commas within strings are not
        // counted.
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = true;
        else if (c == '"')
          inString = false;
      } else if (c == '"') {
        inString = true;
      } else if (c == '[' || c == '{') {
        ++depth;
      } else if (c == ']' || c == '}') {
        --depth;
      }
    }
    text = trimRight(text);
  }

  // The caller must have seen the "]" with peek, as it is taken unchecked. Blanks may follow it,
  // other text is refused.
  void end() {
    in_.take();
    ended_ = true;
    skipBlanks();
    if (in_.peek() >= 0) throw CsvError(in_.position().line, "not JSON: text after the array of records");
  }

  Input in_;
  bool started_ = false;
  bool ended_ = false;
};

}  // namespace

ImportRows::ImportRows(const std::string& path, ImportFormat format) {
  // The readers open the file and read its beginning in their constructors, so a bad header or a
  // missing "[" is thrown from here, before the first next.
  switch (format) {
    case ImportFormat::Csv:
      reader_ = std::make_unique<CsvRows>(path);
      break;
    case ImportFormat::Json:
      reader_ = std::make_unique<JsonRows>(path);
      break;
    case ImportFormat::Discogs:
      reader_ = std::make_unique<DiscogsRows>(path);
      break;
  }
}

// Defined here because unique_ptr needs the complete Reader to delete it, and the header merely
// declares that type.
ImportRows::~ImportRows() = default;

bool ImportRows::next(ImportRow& row) { return reader_->next(row); }

}  // namespace vinylorn::dbtool
