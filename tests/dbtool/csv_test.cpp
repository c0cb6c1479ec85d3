// Row ends found a block at a time cut the text where the CSV reader ends
// its rows, whatever the block size, so no row is run into another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dbtool/csv.h"

namespace vinylorn::dbtool {
namespace {

// Each row's end, found as the import finds them: a fresh search per row,
// carried over from one block to the next.
std::vector<std::size_t> rowEndsInBlocks(std::string_view text, std::size_t blockSize) {
  std::vector<std::size_t> ends;
  CsvRowEnds rowEnds;
  for (std::size_t block = 0; block < text.size(); block += blockSize) {
    const std::string_view bytes = text.substr(block, blockSize);
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t end = rowEnds.find(bytes.substr(at));
      if (end == std::string_view::npos) break;
      at += end;
      ends.push_back(block + at);
      rowEnds = CsvRowEnds{};
    }
  }
  return ends;
}

TEST(CsvTest, RowEndsInAnyBlocksCutTheRowsTheReaderReads) {
  const std::vector<std::string> texts = {
      "A\"b,c\nq,r\ns,t\n",         "x\"y,a\"b,\"one\"\nq,r\n",
      "A\"b,c,\"one\ntwo\"\nq,r\n", "\"say \"\"hi\"\"\",x,\"\"\"\"\nq\n",
      "a,\"x\",\",\n\"\r\nb\r\n",   "\"a\"b\"c\nd\"\ne\n",
      ",\"\n\",\n,\n\n\nlast",      "\"\"\"\"\n\"\n\"\n",
      "a\"\n\"b\"\nc,\"\"\n",       "\"\",\"\"\"\n\",\"\"\n",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    const std::vector<std::size_t> ends = rowEndsInBlocks(text, text.size());
    for (std::size_t blockSize = 1; blockSize < text.size(); ++blockSize)
      EXPECT_EQ(rowEndsInBlocks(text, blockSize), ends) << "blocks of " << blockSize;

    std::vector<CsvRow> pieces;
    std::size_t from = 0;
    for (std::size_t end : ends) {
      const std::vector<CsvRow> rows = readCsv(std::string_view(text).substr(from, end - from));
      EXPECT_LE(rows.size(), 1u) << text.substr(from, end - from);
      pieces.insert(pieces.end(), rows.begin(), rows.end());
      from = end;
    }
    const std::vector<CsvRow> tail = readCsv(std::string_view(text).substr(from));
    pieces.insert(pieces.end(), tail.begin(), tail.end());
    const std::vector<CsvRow> whole = readCsv(text);
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t k = 0; k < whole.size(); ++k) EXPECT_EQ(pieces[k].fields, whole[k].fields) << "row " << k + 1;
  }
}

}  // namespace
}  // namespace vinylorn::dbtool
