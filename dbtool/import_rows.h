// The rows of a file to import, read one at a time, so that an import of
// any size holds one row: the tool's own CSV and JSON (as export writes
// them) and the collection CSV that Discogs exports.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbtool/record_fields.h"

namespace vinylorn::dbtool {

enum class ImportFormat { Csv, Json, Discogs };

struct ImportRow {
  TextPosition start;  // where the row begins in the file
  std::string raw;     // the row's own text in the file
  RecordFields fields;
  std::vector<std::string> problems;
  std::vector<std::string> warnings;
};

class ImportRows {
 public:
  // A ToolError when the file cannot be opened.
  ImportRows(const std::string& path, ImportFormat format);
  ImportRows(const ImportRows&) = delete;
  ImportRows& operator=(const ImportRows&) = delete;
  ~ImportRows();

  // The next row into row, whose room (its strings and lists) is used again,
  // so that a row of the same shape as the one before needs no allocation;
  // false at the end. A file that cannot be read on (a quote never closed,
  // JSON that is no array, an unknown CSV column) is a CsvError naming its
  // line; a read error is a ToolError.
  bool next(ImportRow& row);

  // One reader per format.
  struct Reader;

 private:
  std::unique_ptr<Reader> reader_;
};

}  // namespace vinylorn::dbtool
