#include "dbtool/csv.h"

#include <algorithm>

namespace vinylorn::dbtool {

namespace {

// One pass over the text, a character or a quoted field at a time.
class CsvReader {
 public:
  explicit CsvReader(std::string_view text) : text_(text) {}

  std::vector<CsvRow> read() {
    while (at_ < text_.size()) step();
    // The last row may lack a line end. After "a," rowStarted_ is set, so the row still gets its
    // second, empty field.
    if (rowStarted_ || !field_.empty()) endRow();
    return std::move(rows_);
  }

 private:
  void step() {
    const char c = text_[at_];
    if (c == '"' && field_.empty() && (!rowStarted_ || text_[at_ - 1] == ',')) return quotedField();
    if (c == ',') {
      ++at_;
      return endField();
    }
    if (const std::size_t length = lineEndLength()) {
      at_ += length;
      ++line_;
      return endRow();
    }
    // Plain text up to the next comma or line end, taken at once.
    std::size_t end = at_ + 1;
    while (end < text_.size() && text_[end] != ',' && text_[end] != '\n' && text_[end] != '\r') ++end;
    field_.append(text_.substr(at_, end - at_));
    rowStarted_ = true;
    at_ = end;
  }

  // CR LF or LF; a lone CR is text.
  std::size_t lineEndLength() const {
    if (text_[at_] == '\n') return 1;
    return text_[at_] == '\r' && at_ + 1 < text_.size() && text_[at_ + 1] == '\n' ? 2 : 0;
  }

  // From the opening quote past the closing one; a doubled quote is one quote.
  void quotedField() {
    const int opened = line_;
    ++at_;
    for (;;) {
      if (at_ >= text_.size()) throw CsvError(opened, "a quoted field is not closed");
      if (text_[at_] == '"') {
        if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
          field_ += '"';
          at_ += 2;
          continue;
        }
        ++at_;
        break;
      }
      const std::size_t end = std::min(text_.find('"', at_), text_.size());
      const std::string_view part = text_.substr(at_, end - at_);
      // A cell of many lines has few line ends among its bytes: find, which
      // is memchr, skips from one to the next.
      for (std::size_t line = part.find('\n'); line != std::string_view::npos; line = part.find('\n', line + 1))
        ++line_;
      field_.append(part);
      at_ = end;
    }
    rowStarted_ = true;
  }

  void endField() {
    row_.fields.push_back(std::move(field_));
    field_.clear();
    rowStarted_ = true;
  }

  void endRow() {
    row_.fields.push_back(std::move(field_));
    field_.clear();
    // A blank line arrives as one empty field and is dropped; a line with just a comma has two
    // empty fields and is kept.
    const bool empty = row_.fields.size() == 1 && row_.fields[0].empty();
    if (!empty) rows_.push_back(std::move(row_));
    row_ = CsvRow{line_, {}};
    rowStarted_ = false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  std::vector<CsvRow> rows_;
  CsvRow row_{1, {}};
  std::string field_;
  bool rowStarted_ = false;
};

}  // namespace

std::vector<CsvRow> readCsv(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return CsvReader(text).read();
}

std::size_t CsvRowEnds::find(std::string_view block) {
  std::size_t at = 0;
  while (at < block.size()) {
    switch (state_) {
      case State::FieldStart: {
        const char c = block[at++];
        if (c == '\n') return at;
        if (c == '"')
          state_ = State::Quoted;
        else if (c != ',')
          state_ = State::Plain;
        break;
      }
      case State::Plain: {
        // Past the field's first byte, which was no comma: a quote here opens
        // a field only right after a comma. memchr skips plain text at once.
        const std::size_t lineEnd = std::min(block.find('\n', at), block.size());
        const std::size_t quote = std::min(block.substr(0, lineEnd).find('"', at), lineEnd);
        if (quote < lineEnd) {
          if (quote > at && block[quote - 1] == ',') state_ = State::Quoted;
          at = quote + 1;
          break;
        }
        if (lineEnd < block.size()) {
          state_ = State::FieldStart;
          return lineEnd + 1;
        }
        if (block.back() == ',') state_ = State::FieldStart;
        at = lineEnd;
        break;
      }
      case State::Quoted: {
        const std::size_t quote = block.find('"', at);
        if (quote == std::string_view::npos) return std::string_view::npos;
        state_ = State::QuoteInQuoted;
        at = quote + 1;
        break;
      }
      case State::QuoteInQuoted:
        // A doubled quote goes on; anything else follows a closed field.
        if (block[at] == '"') {
          state_ = State::Quoted;
          ++at;
        } else {
          state_ = State::Plain;
        }
        break;
    }
  }
  return std::string_view::npos;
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
      // Doubling inner quotes lets the reader tell them from the closing one: say "hi" becomes
      // "say ""hi""".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

}  // namespace vinylorn::dbtool
