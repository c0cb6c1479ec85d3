// export and import: every field of every record in CSV or JSON, and the
// collection CSV that Discogs exports.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>

#include "core/cp437.h"
#include "core/text.h"
#include "dbtool/csv.h"
#include "dbtool/data_files.h"
#include "dbtool/export_rows.h"
#include "dbtool/import_rows.h"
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

const std::vector<std::string> csvColumns = {"title",      "artist", "releaseYear", "genre",      "runningTime",
                                             "performers", "songs",  "ratingCount", "ratingTotal"};

}  // namespace

int exportRecords(Context& context, const Arguments& arguments) {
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
  if (format == Format::Csv)
    out << csvRow(csvColumns);
  else
    out << "[";
  // The rows gather in a buffer that goes out in large writes.
  constexpr std::size_t outputBlock = 1 << 20;
  std::string rows;
  rows.reserve(outputBlock + 8192);
  forEachRecordOf(music, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
    if (format == Format::Csv) {
      appendCsvRecord(rows, bytes);
    } else {
      rows += k > 1 ? ",\n " : "\n ";
      appendJsonRecord(rows, bytes);
    }
    if (rows.size() >= outputBlock) {
      out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
      rows.clear();
    }
  });
  out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
  if (format == Format::Json) out << "\n]\n";
  out.flush();
  if (!out) throw ToolError("writing the export failed");
  if (!arguments.positional.empty())
    context.err << "Exported " << count << " records to " << arguments.positional[0] << "\n";
  return exitSuccess;
}

namespace {

// The file the import names (--discogs FILE, or FILE with --format), and how it is written.
std::pair<std::string, ImportFormat> importedFile(const Arguments& arguments) {
  const std::string* discogs = arguments.value("--discogs");
  if (discogs && arguments.value("--format")) throw UsageError("--discogs and --format exclude each other");
  if (!discogs && arguments.positional.size() != 1) throw UsageError("import needs one FILE");
  if (discogs && !arguments.positional.empty()) throw UsageError("--discogs names the FILE itself");
  if (discogs) return {*discogs, ImportFormat::Discogs};
  return {arguments.positional[0], formatOf(arguments) == Format::Csv ? ImportFormat::Csv : ImportFormat::Json};
}

// The row's record into record, and the row's problems and warnings with
// those of its fields; where the row holds a character code page 437 lacks,
// the first is named with its line and column.
void checkRow(ImportRow& row, CheckedRecord& record) {
  checkRecord(row.fields, record);
  row.problems.insert(row.problems.end(), record.problems.begin(), record.problems.end());
  row.warnings.insert(row.warnings.end(), record.warnings.begin(), record.warnings.end());
  if (!row.problems.empty())
    if (const std::optional<ForeignCharacter> foreign = firstForeignCharacter(row.raw)) {
      const TextPosition at = positionOf(row.raw, foreign->offset, row.start);
      for (std::string& problem : row.problems)
        if (problem.find(foreign->name) != std::string::npos) {
          problem += " (line " + std::to_string(at.line) + ", column " + std::to_string(at.column) + ")";
          break;
        }
    }
}

// Every row checked, each bad one said on stderr with its line and held
// only for the report; the good ones encoded into an unnamed file beside
// music.dat in large blocks. Nothing reaches music.dat yet.
struct CheckedFile {
  std::int64_t good = 0;
  std::int64_t bad = 0;
  json report = json::array();
  RecordFile records;
};

constexpr std::size_t importBlock = 1 << 20;

CheckedFile checkFile(Context& context, const std::string& name, ImportFormat format) {
  requireFolder(context);
  CheckedFile checked{0, 0, json::array(), RecordFile::unnamed(context.folder, toolFileLocation)};
  std::string block;
  std::uint64_t written = 0;
  const auto write = [&] {
    checked.records.write(written, block);
    written += block.size();
    block.clear();
  };
  ImportRows rows(name, format);
  ImportRow row;
  CheckedRecord record;
  while (rows.next(row)) {
    checkRow(row, record);
    const int line = row.start.line;
    for (const std::string& warning : row.warnings) context.err << name << ": line " << line << ": " << warning << "\n";
    if (row.problems.empty()) {
      ++checked.good;
      block += encodeMusicRecord(record.record);
      if (block.size() >= importBlock) write();
      continue;
    }
    ++checked.bad;
    std::string problems;
    for (const std::string& problem : row.problems) problems += (problems.empty() ? "" : "; ") + problem;
    context.err << name << ": line " << line << ": " << problems << "\n";
    checked.report.push_back({{"line", line}, {"problems", row.problems}});
  }
  write();
  return checked;
}

// The checked records at the end of music.dat, under its lock, in large
// blocks; the number of the first of them. A failure part way (a full disk)
// leaves none of the import behind.
std::int64_t appendRecords(Context& context, const RecordFile& records) {
  LockedData data(context.folder, {{DataFile::Music, IfMissing::Create}}, toolFileLocation);
  RecordFile& music = *data.file(DataFile::Music);
  const std::uint64_t start = static_cast<std::uint64_t>(wholeRecords(music, music::recordSize)) * music::recordSize;
  std::string block;
  try {
    for (std::uint64_t at = 0; at < records.length(); at += block.size()) {
      records.readInto(at, importBlock, block);
      music.write(start + at, block);
    }
    music.sync();
  } catch (...) {
    music.truncate(start);
    throw;
  }
  return static_cast<std::int64_t>(start / music::recordSize) + 1;
}

}  // namespace

int importRecords(Context& context, const Arguments& arguments) {
  const auto [name, format] = importedFile(arguments);
  const CheckedFile checked = checkFile(context, name, format);
  if (checked.bad > 0 && !arguments.has("--skip-bad"))
    throw ToolError(std::to_string(checked.bad) + " bad row" + (checked.bad == 1 ? "" : "s") +
                    ": nothing imported (--skip-bad imports the good rows)");

  const std::int64_t first = appendRecords(context, checked.records);
  const std::int64_t good = checked.good;
  if (context.json) {
    context.out << json{{"imported", good}, {"firstRecord", first}, {"skipped", checked.report}}.dump(2) << "\n";
  } else {
    context.out << "Imported " << good << (good == 1 ? " record" : " records");
    if (good > 0) context.out << " as numbers " << first << " to " << first + good - 1;
    if (checked.bad > 0) context.out << "; skipped " << checked.bad << (checked.bad == 1 ? " bad row" : " bad rows");
    context.out << "\n";
  }
  return exitSuccess;
}

}  // namespace vinylorn::dbtool
