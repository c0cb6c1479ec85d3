// A stored music record as a row of the export, written straight from its
// bytes into the caller's buffer: an export of a million records makes no
// record object, field list or string of its own per record.
#pragma once

#include <string>
#include <string_view>

namespace vinylorn::dbtool {

// The CSV row (with its CR LF) of the columns export writes, in their order;
// performers and songs one per line inside their cells.
void appendCsvRecord(std::string& out, std::string_view bytes);

// The record as one JSON object on one line, as nlohmann's dump writes it.
void appendJsonRecord(std::string& out, std::string_view bytes);

}  // namespace vinylorn::dbtool
