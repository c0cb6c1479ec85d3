// export and import: every field of every record in CSV or JSON, and the
// collection CSV that Discogs exports.
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

#include "core/cp437.h"
#include "core/text.h"
#include "dbtool/csv.h"
#include "dbtool/data_files.h"
#include "dbtool/locked_files.h"
#include "dbtool/record_fields.h"
#include "dbtool/tool.h"

namespace vinylorn::dbtool {
namespace {

using json = nlohmann::ordered_json;

enum class Format { Csv, Json };

// Both export and import choose their format here. A missing option and an unknown one are both
// usage errors, and the comparison is exact, so "CSV" is refused.
Format formatOf(const Arguments& arguments) {
  const std::string* format = arguments.value("--format");
  if (!format) throw UsageError("--format csv or --format json is needed");
  if (*format == "csv") return Format::Csv;
  if (*format == "json") return Format::Json;
  throw UsageError("--format: \"" + *format + "\" is neither csv nor json");
}

// The export header in the order csvRecord writes its cells; the two must change together.
// jsonRows also takes these spellings as the known field names, and csvRows has its own lower-case
// copies of them.
const std::vector<std::string> csvColumns = {"title", "artist", "releaseYear", "genre", "runningTime",
                                             "performers", "songs", "ratingCount", "ratingTotal"};

// A list goes into one CSV cell with a line break between entries and none after the last: {"A",
// "B"} becomes "A\nB". splitCell is the way back.
std::string joinLines(const std::vector<std::string>& entries) {
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) joined += (i ? "\n" : "") + entries[i];
  return joined;
}

// Undoes joinLines. An empty cell means no entries, not one empty entry.
std::vector<std::string> splitCell(const std::string& cell) {
  if (cell.empty()) return {};
  std::vector<std::string> entries = splitLines(cell);
  // A line end at the very end of the cell stands before one more, empty entry: joinLines turns
  // {"A", ""} into "A\n", and this brings the second entry back.
  if (!cell.empty() && cell.back() == '\n') entries.push_back("");
  return entries;
}

std::string csvRecord(const RecordFields& fields) {
  return csvRow({fields.title, fields.artist, fields.releaseYear, fields.genre, fields.runningTime,
                 joinLines(fields.performers), joinLines(fields.songs), fields.ratingCount, fields.ratingTotal});
}

// The year and the two rating values come from the record itself so that they are JSON numbers;
// the rest uses the texts of fieldsOf. takeJsonText accepts both kinds on the way back.
json jsonRecord(const MusicRecord& record) {
  const RecordFields fields = fieldsOf(record);
  return json{{"title", fields.title},
              {"artist", fields.artist},
              {"releaseYear", record.releaseYear},
              {"genre", fields.genre},
              {"runningTime", fields.runningTime},
              {"performers", fields.performers},
              {"songs", fields.songs},
              {"ratingCount", record.ratingCount},
              {"ratingTotal", record.ratingTotal}};
}

// Binary mode keeps the bytes as they are on disk, so line counts and offsets worked out later
// refer to the real file.
std::string readInput(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw ToolError("cannot read " + name);
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw ToolError("cannot read " + name);
  return content.str();
}

// One input record before it is checked, the common result of the three readers. A row with any
// problem is not imported; a warning is only reported.
struct Row {
  int line = 0;
  RecordFields fields;
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
};

// Headings are matched without regard to case or surrounding spaces: " ReleaseYear " is looked up
// as "releaseyear", which is why the lookup maps hold lower-case names.
std::string lowered(std::string_view text) { return lowerCase(trim(text)); }

// The header row decides which field each column fills, so columns may come in any order or be
// left out. An absent column, or a row that ends early, leaves its fields empty for checkedRecord
// to judge. Text without any row gives no records and no error.
std::vector<Row> csvRows(const std::string& text) {
  std::vector<CsvRow> rows = readCsv(text);
  if (rows.empty()) return {};
  // Two parallel lists with one entry per heading: at each index exactly one of them holds a
  // member pointer and the other is null. Both must grow together, or the cells after that point
  // would land in the wrong fields.
  std::vector<std::string RecordFields::*> columns;
  std::vector<std::vector<std::string> RecordFields::*> listColumns;
  const std::map<std::string, std::string RecordFields::*> textColumns = {
      {"title", &RecordFields::title},       {"artist", &RecordFields::artist},
      {"releaseyear", &RecordFields::releaseYear}, {"genre", &RecordFields::genre},
      {"runningtime", &RecordFields::runningTime}, {"ratingcount", &RecordFields::ratingCount},
      {"ratingtotal", &RecordFields::ratingTotal}};
  const std::map<std::string, std::vector<std::string> RecordFields::*> entryColumns = {
      {"performers", &RecordFields::performers}, {"songs", &RecordFields::songs}};
  for (const std::string& heading : rows[0].fields) {
    const std::string name = lowered(heading);
    if (auto found = textColumns.find(name); found != textColumns.end()) {
      columns.push_back(found->second);
      listColumns.push_back(nullptr);
    } else if (auto entries = entryColumns.find(name); entries != entryColumns.end()) {
      columns.push_back(nullptr);
      listColumns.push_back(entries->second);
    } else {
      // An unknown heading stops the whole import instead of marking rows, because it would affect
      // all of them alike.
      throw CsvError(rows[0].line, "unknown column \"" + heading + "\" (the columns are those export writes)");
    }
  }
  std::vector<Row> out;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    Row row{rows[r].line, {}, {}, {}};
    const std::vector<std::string>& cells = rows[r].fields;
    // Surplus cells make the row bad, but the cells that have a heading are still read, so that
    // their own problems are reported in the same run.
    if (cells.size() > columns.size())
      row.problems.push_back(std::to_string(cells.size()) + " fields, the header has " + std::to_string(columns.size()));
    for (std::size_t c = 0; c < cells.size() && c < columns.size(); ++c) {
      if (columns[c]) row.fields.*columns[c] = cells[c];
      else row.fields.*listColumns[c] = splitCell(cells[c]);
    }
    out.push_back(std::move(row));
  }
  return out;
}

// Line of every element of the top-level array, in order.
std::vector<int> elementLines(const std::string& text) {
  // The parsed document keeps no positions, so the text is scanned once more for the line numbers
  // used in messages. It relies on jsonRows having parsed the text already: brackets balance and
  // the top level is an array. For "[\n {},\n {}\n]" the result is 2, 3.
  std::vector<int> lines;
  int line = 1, depth = 0;
  bool inString = false, escaped = false, expectElement = false;
  for (char c : text) {
    if (c == '\n') ++line;
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    // This must come before the depth changes below: an element that opens with { or [ is still at
    // depth 1 here. The first visible character after the opening bracket or a top-level comma
    // marks the element's line.
    if (depth == 1 && expectElement) {
      lines.push_back(line);
      expectElement = false;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') expectElement = ++depth == 1 && c == '[';
    else if (c == ']' || c == '}') --depth;
    else if (c == ',' && depth == 1) expectElement = true;
  }
  return lines;
}

int lineAtOffset(const std::string& text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n'));
}

// An absent key leaves the field empty. A number is taken in its JSON spelling, so 1977 and "1977"
// give the same text; null, true, lists and objects are problems.
void takeJsonText(const json& object, const char* key, std::string& into, Row& row) {
  const auto found = object.find(key);
  if (found == object.end()) return;
  if (found->is_string()) into = found->get<std::string>();
  else if (found->is_number()) into = found->dump();
  else row.problems.push_back(std::string(key) + ": neither text nor a number");
}

void takeJsonEntries(const json& object, const char* key, std::vector<std::string>& into, Row& row) {
  const auto found = object.find(key);
  if (found == object.end()) return;
  if (!found->is_array()) {
    row.problems.push_back(std::string(key) + ": not a list of texts");
    return;
  }
  // Entries before a wrong one stay in the list, which does no harm because the problem keeps the
  // row from being imported.
  for (const json& entry : *found) {
    if (!entry.is_string()) {
      row.problems.push_back(std::string(key) + ": not a list of texts");
      return;
    }
    into.push_back(entry.get<std::string>());
  }
}

std::vector<Row> jsonRows(const std::string& text) {
  json document;
  try {
    document = json::parse(text);
  } catch (const json::parse_error& error) {
    // CsvError serves here too, since it carries a line number along with its message.
    throw CsvError(lineAtOffset(text, error.byte), std::string("not JSON: ") + error.what());
  }
  if (!document.is_array()) throw CsvError(1, "the JSON is no array of records");
  const std::vector<int> lines = elementLines(text);
  std::vector<Row> out;
  for (std::size_t i = 0; i < document.size(); ++i) {
    // The scanned lines and the parsed elements are paired by index; 0 stands for a line that was
    // not found.
    Row row{i < lines.size() ? lines[i] : 0, {}, {}, {}};
    const json& object = document[i];
    // A wrong element makes one bad row and reading goes on, so --skip-bad can still take its
    // neighbours.
    if (!object.is_object()) {
      row.problems.push_back("not a record object");
      out.push_back(std::move(row));
      continue;
    }
    // A misspelt key would otherwise pass as a missing field, and its value would be lost
    // silently.
    for (const auto& [key, value] : object.items())
      if (std::find(csvColumns.begin(), csvColumns.end(), key) == csvColumns.end())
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
    out.push_back(std::move(row));
  }
  return out;
}

// Discogs texts are whatever the release says: what code page 437 lacks
// becomes "?" and a text too long for the door is cut as the door cuts typing.
std::string discogsText(const char* name, const std::string& utf8, std::size_t width, Row& row) {
  std::string bytes;
  bool replaced = false;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t length = 1;
    // char may be signed, and then no byte would ever compare as 0xC0 or more. The lead byte gives
    // the length of the whole character, so a three-byte character unknown to the code page
    // becomes one "?", not three.
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead >= 0xF0) length = 4;
    else if (lead >= 0xE0) length = 3;
    else if (lead >= 0xC0) length = 2;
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
  // Trimming comes before measuring so that outer spaces use up none of the width. The width
  // counts code page 437 bytes, not UTF-8 bytes, so an accented letter does not count double.
  bytes = trim(bytes);
  if (bytes.size() > width) {
    row.warnings.push_back(std::string(name) + " cut to " + std::to_string(width) + " characters");
    bytes.resize(width);
  }
  // The cut can fall just after a word and leave a space at the end, hence the second trim. The
  // result is UTF-8 again, as the JSON reader also delivers it.
  return cp437::toUtf8(trimRight(bytes));
}

// "Nirvana (2)": Discogs numbers artists who share a name.
std::string withoutDiscogsNumber(const std::string& artist) {
  const std::string trimmed = trim(artist);
  const std::size_t open = trimmed.rfind(" (");
  // An empty name has no " (" and returns before back() is called. The closing bracket also
  // guarantees that the subtraction below cannot go under zero.
  if (open == std::string::npos || trimmed.back() != ')') return trimmed;
  // For "Nirvana (2)", 11 characters with open at 7, this takes 11 - 7 - 3 = 1 character from
  // index 9: "2". A bracket holding anything but digits, such as "(UK)", belongs to the name and
  // stays.
  const std::string digits = trimmed.substr(open + 2, trimmed.size() - open - 3);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return trimmed;
  return trimmed.substr(0, open);
}

// Unlike csvRows, this ignores columns it does not know and insists on artist and title. The
// fields not set below stay empty.
std::vector<Row> discogsRows(const std::string& text) {
  std::vector<CsvRow> rows = readCsv(text);
  if (rows.empty()) throw CsvError(1, "no header row");
  std::map<std::string, std::size_t> column;
  // emplace keeps the first of two equal headings.
  for (std::size_t c = 0; c < rows[0].fields.size(); ++c) column.emplace(lowered(rows[0].fields[c]), c);
  for (const char* needed : {"artist", "title"})
    if (!column.count(needed)) throw CsvError(rows[0].line, std::string("no column \"") + needed + "\": not a Discogs collection export");
  // A missing column and a row too short to reach it both read as an empty text, so genre and
  // released are optional.
  const auto cell = [&](const CsvRow& csv, const char* name) -> std::string {
    const auto found = column.find(name);
    return found != column.end() && found->second < csv.fields.size() ? csv.fields[found->second] : std::string();
  };
  std::vector<Row> out;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    Row row{rows[r].line, {}, {}, {}};
    row.fields.title = discogsText("Title", cell(rows[r], "title"), music::titleWidth, row);
    row.fields.artist = discogsText("Artist", withoutDiscogsNumber(cell(rows[r], "artist")), music::artistWidth, row);
    row.fields.genre = discogsText("Genre", cell(rows[r], "genre"), music::genreWidth, row);
    // "1977", "1977-05-00" or "0"/"" when unknown.
    const std::string released = trim(cell(rows[r], "released"));
    // Without a hyphen find gives npos and the whole text is kept; "1977-05-00" gives "1977".
    row.fields.releaseYear = released.substr(0, released.find('-'));
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

int exportRecords(Context& context, const Arguments& arguments) {
  // The format is settled before the file is opened, because opening empties it: a wrong --format
  // leaves an existing file as it was.
  const Format format = formatOf(arguments);
  if (arguments.positional.size() > 1) throw UsageError("export writes to one FILE or to standard output");
  std::ofstream file;
  if (!arguments.positional.empty()) {
    file.open(arguments.positional[0], std::ios::binary | std::ios::trunc);
    if (!file) throw ToolError("cannot write " + arguments.positional[0]);
  }
  std::ostream& out = arguments.positional.empty() ? context.out : file;
  // Held for the whole export, so it is one state of the file.
  LockedData data = lockMusic(context);
  const RecordFile& music = *data.file(DataFile::Music);
  const std::int64_t count = wholeRecords(music, music::recordSize);
  if (format == Format::Csv) out << csvRow(csvColumns);
  else out << "[";
  for (std::int64_t k = 1; k <= count; ++k) {
    const MusicRecord record = readMusicRecord(music, k);
    // Each JSON record is dumped on a line of its own after the opening bracket, so record k
    // stands on line k + 1, and an import message naming that line leads straight to it.
    if (format == Format::Csv) out << csvRecord(fieldsOf(record));
    else out << (k > 1 ? ",\n " : "\n ") << jsonRecord(record).dump();
  }
  if (format == Format::Json) out << "\n]\n";
  // Buffered output may fail only when it is flushed, so the stream is tested after this;
  // otherwise a full disk could pass for a finished export.
  out.flush();
  if (!out) throw ToolError("writing the export failed");
  if (!arguments.positional.empty())
    context.err << "Exported " << count << " records to " << arguments.positional[0] << "\n";
  return exitSuccess;
}

namespace {

// The file the import names (--discogs FILE, or FILE with --format) and its rows.
std::vector<Row> importedRows(const Arguments& arguments, std::string& name) {
  // The two ways of naming the input exclude each other: --discogs carries the file name as its
  // value and allows no positional word, while --format needs exactly one. name is handed back for
  // the messages.
  const std::string* discogs = arguments.value("--discogs");
  if (discogs && arguments.value("--format")) throw UsageError("--discogs and --format exclude each other");
  if (!discogs && arguments.positional.size() != 1) throw UsageError("import needs one FILE");
  if (discogs && !arguments.positional.empty()) throw UsageError("--discogs names the FILE itself");
  name = discogs ? *discogs : arguments.positional[0];
  const std::string text = readInput(name);
  return discogs ? discogsRows(text) : formatOf(arguments) == Format::Csv ? csvRows(text) : jsonRows(text);
}

// The rows checked: the good ones as records, the bad ones said on stderr
// with their line and listed in the report.
struct CheckedRows {
  std::vector<MusicRecord> good;
  // These point into the vector given to checkRows, which must outlive this struct and must not
  // grow or shrink meanwhile.
  std::vector<const Row*> bad;
  // Starts as an empty array, so that "skipped" prints as [] and not null when no row is bad.
  json report = json::array();
};

CheckedRows checkRows(Context& context, const std::string& name, std::vector<Row>& rows) {
  CheckedRows checked;
  for (Row& row : rows) {
    CheckedRecord record = checkedRecord(row.fields);
    // The reader's own problems stay in front of those from checkedRecord, and either kind makes
    // the row bad, even if its fields alone would pass.
    row.problems.insert(row.problems.end(), record.problems.begin(), record.problems.end());
    row.warnings.insert(row.warnings.end(), record.warnings.begin(), record.warnings.end());
    for (const std::string& warning : row.warnings)
      context.err << name << ": line " << row.line << ": " << warning << "\n";
    if (row.problems.empty()) checked.good.push_back(std::move(record.record));
    else checked.bad.push_back(&row);
  }
  for (const Row* row : checked.bad) {
    std::string problems;
    for (const std::string& problem : row->problems) problems += (problems.empty() ? "" : "; ") + problem;
    context.err << name << ": line " << row->line << ": " << problems << "\n";
    checked.report.push_back({{"line", row->line}, {"problems", row->problems}});
  }
  return checked;
}

// The records at the end of music.dat in one write, under its lock; the
// number of the first of them.
std::int64_t appendRecords(Context& context, const std::vector<MusicRecord>& records) {
  requireFolder(context);
  LockedData data(context.folder, {{DataFile::Music, IfMissing::Create}}, toolFileLocation);
  RecordFile& music = *data.file(DataFile::Music);
  // The start comes from the count of whole records, so the new ones begin on a record boundary.
  // It is read under the lock, so the numbers reported match where the records went.
  const std::uint64_t start = static_cast<std::uint64_t>(wholeRecords(music, music::recordSize)) * music::recordSize;
  std::string bytes;
  bytes.reserve(records.size() * music::recordSize);
  for (const MusicRecord& record : records) bytes += encodeMusicRecord(record);
  try {
    music.write(start, bytes);
    music.sync();
  } catch (...) {
    // A short write (a full disk) leaves none of the import behind.
    music.truncate(start);
    throw;
  }
  // Numbers start at 1: with 40 records already there, the first new one is 41.
  return static_cast<std::int64_t>(start / music::recordSize) + 1;
}

}  // namespace

int importRecords(Context& context, const Arguments& arguments) {
  std::string name;
  std::vector<Row> rows = importedRows(arguments, name);
  const CheckedRows checked = checkRows(context, name, rows);
  const std::vector<MusicRecord>& good = checked.good;
  const std::size_t bad = checked.bad.size();
  // This stands before appendRecords, so a refused import never touches the music file. With
  // --skip-bad the command succeeds even if no good row is left.
  if (bad > 0 && !arguments.has("--skip-bad"))
    throw ToolError(std::to_string(bad) + " bad row" + (bad == 1 ? "" : "s") +
                    ": nothing imported (--skip-bad imports the good rows)");

  const std::int64_t first = appendRecords(context, good);
  if (context.json) {
    context.out << json{{"imported", good.size()}, {"firstRecord", first}, {"skipped", checked.report}}.dump(2) << "\n";
  } else {
    context.out << "Imported " << good.size() << " records";
    // Three records from number 41 on are "41 to 43", that is 41 + 3 - 1. An empty import has no
    // such range, so it is left out.
    if (!good.empty()) context.out << " as numbers " << first << " to " << first + static_cast<std::int64_t>(good.size()) - 1;
    if (bad > 0) context.out << "; skipped " << bad << " bad rows";
    context.out << "\n";
  }
  return exitSuccess;
}

}  // namespace vinylorn::dbtool
