// Comma-separated values as RFC 4180 has them: fields in double quotes may
// hold commas, doubled quotes and line breaks; records end with CR LF (a bare
// LF is read too).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vinylorn::dbtool {

struct CsvRow {
  int line = 0;  // where the row starts, from 1
  std::vector<std::string> fields;
};

struct CsvError : std::runtime_error {
  CsvError(int atLine, const std::string& what) : std::runtime_error(what), line(atLine) {}
  int line;
};

// Every row of the text; empty lines are no rows, and a leading UTF-8 byte
// order mark is skipped. An unterminated quoted field is a CsvError.
std::vector<CsvRow> readCsv(std::string_view text);

// Where each row ends in CSV text read a block at a time, by the rule
// readCsv reads fields with: a quote opens a quoted field only at the start
// of a field, and inside one a doubled quote stands for a quote.
class CsvRowEnds {
 public:
  // Just past the line end that ends the row under way in block, or npos
  // when the row goes on past the block's end.
  std::size_t find(std::string_view block);

 private:
  enum class State { FieldStart, Plain, Quoted, QuoteInQuoted };
  State state_ = State::FieldStart;
};

// One row ended by CR LF, a field quoted only when it has to be.
std::string csvRow(const std::vector<std::string>& fields);

}  // namespace vinylorn::dbtool
