#include "dbtool/csv.h"

namespace vinylorn::dbtool {

std::vector<CsvRow> readCsv(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<CsvRow> rows;
  CsvRow row{1, {}};
  std::string field;
  int line = 1;
  bool rowStarted = false;
  std::size_t i = 0;

  const auto endRow = [&] {
    row.fields.push_back(std::move(field));
    field.clear();
    const bool empty = row.fields.size() == 1 && row.fields[0].empty();
    if (!empty) rows.push_back(std::move(row));
    row = CsvRow{line, {}};
    rowStarted = false;
  };

  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' && field.empty() && (!rowStarted || text[i - 1] == ',')) {
      const int opened = line;
      ++i;
      for (;;) {
        if (i >= text.size()) throw CsvError(opened, "a quoted field is not closed");
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (text[i] == '\n') ++line;
        field += text[i++];
      }
      rowStarted = true;
      continue;
    }
    if (c == ',') {
      row.fields.push_back(std::move(field));
      field.clear();
      rowStarted = true;
      ++i;
      continue;
    }
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (c == '\n' || (c == '\r' && text[i] == '\n')) {
      ++line;
      ++i;
      endRow();
      continue;
    }
    field += c;
    rowStarted = true;
    ++i;
  }
  if (rowStarted || !field.empty()) endRow();
  return rows;
}

std::string csvRow(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& field = fields[i];
    const bool quoted = field.find_first_of(",\"\r\n") != std::string::npos ||
                        (!field.empty() && (field.front() == ' ' || field.back() == ' '));
    if (!quoted) {
      out += field;
      continue;
    }
    out += '"';
    for (char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

}  // namespace vinylorn::dbtool
