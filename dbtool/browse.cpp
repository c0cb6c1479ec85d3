// list, show and stats: reading verbs, which take no lock (a record is
// written whole in one write, and only whole records are counted).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/cp437.h"
#include "core/little_endian.h"
#include "core/text.h"
#include "dbtool/data_files.h"
#include "dbtool/record_fields.h"
#include "dbtool/search_text.h"
#include "dbtool/tool.h"

namespace vinylorn::dbtool {
namespace {

using json = nlohmann::ordered_json;

// What a listing is narrowed to: an unset member lets every record through, and those that are set
// must all hold. The search and genre texts have to be folded the way matches folds the stored
// fields, since contains compares byte for byte.
struct Filter {
  std::optional<std::string> search;  // folded CP437 (foldedForSearch)
  std::optional<std::string> genre;
  std::optional<std::int16_t> year;

  // On the stored bytes of a record, which most records fail without being decoded.
  bool matches(std::string_view bytes) const {
    // The cheapest test goes first: it compares one number, while the text tests have to fold a
    // field before they can search it.
    if (year && le::getInt16(bytes, music::releaseYearOffset) != *year) return false;
    const auto holds = [&](std::size_t offset, std::size_t width, const std::string& part) {
      return contains(foldedForSearch(bytes.substr(offset, width)), part);
    };
    if (genre && !holds(music::genreOffset, music::genreWidth, *genre)) return false;
    if (!search) return true;
    if (holds(music::titleOffset, music::titleWidth, *search) ||
        holds(music::artistOffset, music::artistWidth, *search))
      return true;
    // Each entry is searched by itself, so a text cannot match across the end of one name and the
    // start of the next.
    for (std::size_t i = 0; i < 10; ++i)
      if (holds(music::performersOffset + i * music::entryWidth, music::entryWidth, *search)) return true;
    for (std::size_t i = 0; i < 20; ++i)
      if (holds(music::songsOffset + i * music::entryWidth, music::entryWidth, *search)) return true;
    return false;
  }
};

Filter filterOf(const Arguments& arguments) {
  Filter filter;
  if (const std::string* text = arguments.value("--search"))
    filter.search = foldedForSearch(cp437Argument("--search", *text));
  if (const std::string* text = arguments.value("--genre"))
    filter.genre = foldedForSearch(cp437Argument("--genre", *text));
  if (const std::string* text = arguments.value("--year")) {
    // A blank text is refused on its own, whatever parseYear makes of it, so a blank --year ends
    // in a usage error and never becomes a filter.
    filter.year = parseYear(*text);
    if (!filter.year || trim(*text).empty()) throw UsageError("--year: \"" + *text + "\" is no year");
  }
  return filter;
}

// A record without votes averages 0, which also keeps a zero count out of the division. 9 points
// from 2 votes give 4.5.
double averageOf(const MusicRecord& record) {
  return record.ratingCount > 0 ? record.ratingTotal / record.ratingCount : 0;
}

std::string averageText(double average) {
  char buffer[16];
  // Rounded to two decimals: 14 points from 3 votes print as "4.67". However large a stored total
  // is, snprintf stops at the 15 characters the buffer can hold.
  std::snprintf(buffer, sizeof buffer, "%.2f", average);
  return buffer;
}

// Columns of CP437 cells, padded before the conversion so every glyph is one column.
class Table {
 public:
  // The widths are sized before the headings are moved into the first row. A later row may have at
  // most as many cells as there are headings, because add indexes widths_ by cell.
  explicit Table(std::vector<std::string> headings) : widths_(headings.size()) { add(std::move(headings)); }
  void add(std::vector<std::string> cells) {
    for (std::size_t i = 0; i < cells.size(); ++i) widths_[i] = std::max(widths_[i], cells[i].size());
    rows_.push_back(std::move(cells));
  }
  void print(std::ostream& out) const {
    for (const auto& cells : rows_) {
      std::string line;
      for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "  " : "") + fixedField(cells[i], widths_[i]);
      out << cp437::toUtf8(trimRight(line)) << "\n";
    }
  }

 private:
  std::vector<std::size_t> widths_;
  std::vector<std::vector<std::string>> rows_;
};

// The cells of the listing's rows, kept from the one pass over the file
// until the column widths are known: a few bytes per row, never the records,
// in blocks that are filled and never moved.
class ListedRows {
 public:
  // One kept row, unpacked. The three views point into a block of the ListedRows that gave it, so
  // they hold only as long as that object does.
  struct Row {
    std::uint64_t number = 0;
    std::int16_t year = 0;
    std::size_t stars = 0;
    std::string_view title, artist, genre;
    bool plain = true;  // all printable ASCII, which needs no conversion
  };

  // The record's cells; returns them as kept.
  Row add(std::uint64_t number, std::string_view bytes) {
    const std::string_view texts[] = {storedText(bytes, music::titleOffset, music::titleWidth),
                                      storedText(bytes, music::artistOffset, music::artistWidth),
                                      storedText(bytes, music::genreOffset, music::genreWidth)};
    const auto stars = static_cast<unsigned char>(
        starsOf(le::getDouble(bytes, music::ratingCountOffset), le::getDouble(bytes, music::ratingTotalOffset)));
    const std::int16_t year = le::getInt16(bytes, music::releaseYearOffset);
    // A row takes just the room it needs: texts of 10, 8 and 4 bytes make 15 + 22 = 37 bytes.
    const std::size_t size = headerSize + texts[0].size() + texts[1].size() + texts[2].size();
    // A row is never split over two blocks: one that does not fit opens a new block, and the rest
    // of the old one stays unused. Growing blocks_ moves only the pointers, so views given out
    // earlier stay valid.
    if (blocks_.empty() || blocks_.back().used + size > blockSize)
      blocks_.push_back({std::make_unique_for_overwrite<char[]>(blockSize), 0});
    Block& block = blocks_.back();
    char* const row = block.bytes.get() + block.used;
    char* at = row;
    const auto put = [&](const void* from, std::size_t length) {
      std::memcpy(at, from, length);
      at += length;
    };
    // The order of these writes is the layout rowAt reads back; a change here needs the same
    // change there and in headerSize.
    put(&number, sizeof number);
    put(&year, sizeof year);
    *at++ = static_cast<char>(stars);
    // One byte holds each length, so the three fields must be no wider than 255 characters, or
    // rowAt would misplace whatever follows.
    for (const std::string_view text : texts) *at++ = static_cast<char>(text.size());
    // The flag sits before the texts but is known only once they are in place, so its byte is
    // skipped here and filled in afterwards.
    char* const plain = at++;
    for (const std::string_view text : texts) put(text.data(), text.size());
    *plain = static_cast<char>(printableAscii(std::string_view(plain + 1, static_cast<std::size_t>(at - plain - 1))));
    block.used += size;
    return rowAt(row).first;
  }

  // Visits the rows in the order they were added. A row's end, which rowAt works out from its
  // three lengths, is the start of the next one.
  template <typename Visit>
  void forEach(Visit visit) const {
    for (const Block& block : blocks_)
      for (const char* at = block.bytes.get(); at < block.bytes.get() + block.used;) {
        const auto [row, next] = rowAt(at);
        visit(row);
        at = next;
      }
  }

 private:
  // The number, the year, the stars, the three texts' lengths and whether
  // they are plain; the texts follow.
  static constexpr std::size_t headerSize = sizeof(std::uint64_t) + sizeof(std::int16_t) + 5;
  static constexpr std::size_t blockSize = 1 << 20;

  struct Block {
    std::unique_ptr<char[]> bytes;
    std::size_t used = 0;
  };

  static std::pair<Row, const char*> rowAt(const char* at) {
    Row row;
    // Rows follow each other without padding, so a number may lie at any address; memcpy reads it
    // without needing alignment.
    std::memcpy(&row.number, at, sizeof row.number);
    std::memcpy(&row.year, at + sizeof row.number, sizeof row.year);
    // sizes[0] is the stars, 1 to 3 are the text lengths and 4 is the plain flag, which is why the
    // loop below pairs the fields with 1, 2 and 3.
    const auto* sizes = reinterpret_cast<const unsigned char*>(at + sizeof row.number + sizeof row.year);
    row.stars = sizes[0];
    row.plain = sizes[4] != 0;
    const char* text = at + headerSize;
    for (auto [field, k] : {std::pair{&row.title, 1}, {&row.artist, 2}, {&row.genre, 3}}) {
      *field = std::string_view(text, sizes[k]);
      text += sizes[k];
    }
    return {row, text};
  }

  std::vector<Block> blocks_;
};

// The number's digits, written into room. The view lasts only until the same room is used again,
// and room has to hold the widest value: 20 digits for a 64-bit record number, 6 characters for a
// 16-bit year.
template <std::size_t N, typename Number>
std::string_view written(std::array<char, N>& room, Number value) {
  const auto result = std::to_chars(room.data(), room.data() + room.size(), value);
  return std::string_view(room.data(), static_cast<std::size_t>(result.ptr - room.data()));
}

// The listing from one pass over the file: the shown rows' cells are kept
// (their three texts and 15 bytes, not the 1 KB record) until the column
// widths are known. Returns the records shown.
std::int64_t printListing(std::ostream& out, const RecordFile& file, std::uint64_t count, const Filter& filter) {
  constexpr std::size_t columns = 6;
  constexpr const char* headings[columns] = {"No.", "Title", "Artist", "Year", "Genre", "Stars"};
  std::array<std::size_t, columns> widths{};
  for (std::size_t i = 0; i < columns; ++i) widths[i] = std::string_view(headings[i]).size();
  std::int64_t shownRows = 0;
  std::uint64_t lastShown = 0;
  std::int16_t lowestYear = 0, highestYear = 0;
  ListedRows rows;
  forEachRecordOf(file, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
    // No lock is held, so records may be added during the pass; those past the count taken
    // beforehand are left out, and the closing "n of m" still adds up.
    if (k > count || !filter.matches(bytes)) return;
    const ListedRows::Row row = rows.add(k, bytes);
    widths[1] = std::max(widths[1], row.title.size());
    widths[2] = std::max(widths[2], row.artist.size());
    widths[4] = std::max(widths[4], row.genre.size());
    // The first shown row sets both years, since their starting 0 may lie outside the range of the
    // years found.
    if (shownRows == 0 || row.year < lowestYear) lowestYear = row.year;
    if (shownRows == 0 || row.year > highestYear) highestYear = row.year;
    lastShown = k;
    ++shownRows;
  });
  // The widest number and year are the last record's and the year furthest
  // from 0 on either side; at most five stars are as wide as their heading.
  std::array<char, 24> numberRoom;
  std::array<char, 8> yearRoom;
  if (shownRows > 0) {
    widths[0] = std::max(widths[0], written(numberRoom, lastShown).size());
    // Years from -1200 to 1995 need 5 columns, for the lowest one. yearRoom can serve twice
    // because each view is measured before the next number is written.
    widths[3] = std::max({widths[3], written(yearRoom, lowestYear).size(), written(yearRoom, highestYear).size()});
  }
  // Each line is its cells put into a line of blanks at their columns, cut
  // after the last cell that holds something.
  std::array<std::size_t, columns> starts{};
  // Two blanks part the columns. With each column as wide as its heading (3, 5, 6, 4, 5, 5) the
  // starts are 0, 5, 12, 20, 26 and 33, and the line is 38 long.
  for (std::size_t i = 1; i < columns; ++i) starts[i] = starts[i - 1] + widths[i - 1] + 2;
  std::string line(starts.back() + widths.back(), ' ');
  // The lines gather in a buffer that goes out in large writes.
  constexpr std::size_t outputBlock = 1 << 20;
  std::string lines;
  lines.reserve(outputBlock + 1024);
  const auto printLine = [&](const std::array<std::string_view, columns>& cells, bool plain) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < columns; ++i) {
      if (cells[i].empty()) continue;
      // This writes straight into line, so no cell may be wider than the width its column was
      // given above.
      cells[i].copy(line.data() + starts[i], cells[i].size());
      end = starts[i] + cells[i].size();
    }
    const std::string_view shown = std::string_view(line).substr(0, end);
    if (plain)
      lines += shown;
    else
      lines += cp437::toUtf8(shown);
    lines += '\n';
    // Only the part just written can hold anything but blanks, so clearing up to end readies the
    // line for the next row.
    std::memset(line.data(), ' ', end);
    // Tested after each line, so the buffer passes outputBlock by one line at most.
    if (lines.size() >= outputBlock) {
      out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
      lines.clear();
    }
  };
  printLine({headings[0], headings[1], headings[2], headings[3], headings[4], headings[5]}, true);
  rows.forEach([&](const ListedRows::Row& row) {
    // The number and the year need separate rooms because both views are in use during the same
    // call. The stars are a piece of the text below: 3 give "***", and 0 gives an empty cell,
    // which printLine skips.
    printLine({written(numberRoom, row.number), row.title, row.artist, written(yearRoom, row.year), row.genre,
               std::string_view("*****").substr(0, row.stars)},
              row.plain);
  });
  // Sends what has gathered since the last large write; when no record is shown, the heading line
  // goes out here.
  out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  return shownRows;
}

// The members that list, show and stats have in common. ordered_json keeps them in this order, and
// callers append their own behind them.
json summaryJson(std::int64_t k, const MusicRecord& record) {
  return {{"number", k},
          {"title", shown(record.title)},
          {"artist", shown(record.artist)},
          {"releaseYear", record.releaseYear},
          {"genre", shown(record.genre)},
          {"stars", starsOf(record)}};
}

}  // namespace

int listRecords(Context& context, const Arguments& arguments) {
  if (!arguments.positional.empty()) throw UsageError("list takes no record number");
  const Filter filter = filterOf(arguments);
  const RecordFile file = openMusicForReading(context);
  const std::int64_t count = wholeRecords(file, music::recordSize);
  const auto last = static_cast<std::uint64_t>(count);

  if (context.json) {
    // The whole array is built before it is written, so memory grows with the number of matches;
    // only matching records are decoded.
    json rows = json::array();
    forEachRecordOf(file, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
      if (k <= last && filter.matches(bytes))
        rows.push_back(summaryJson(static_cast<std::int64_t>(k), decodeMusicRecord(bytes)));
    });
    context.out << rows.dump(2) << "\n";
    return exitSuccess;
  }
  const std::int64_t shownRows = printListing(context.out, file, last, filter);
  context.out << shownRows << " of " << count << " records\n";
  return exitSuccess;
}

int showRecordPages(Context& context, const Arguments& arguments) {
  if (arguments.positional.size() != 1) throw UsageError("show needs one record number");
  const std::int32_t k = recordNumberArgument(arguments.positional[0]);
  const RecordFile file = openMusicForReading(context);
  const std::int64_t count = wholeRecords(file, music::recordSize);
  // Tested against the whole records, so readMusicRecord is not asked for one past the end or for
  // a tail cut short.
  if (k > count) throw ToolError("no record " + std::to_string(k) + ": music.dat has " + std::to_string(count));
  const MusicRecord record = readMusicRecord(file, k);
  const RecordFields fields = fieldsOf(record);

  if (context.json) {
    json shownRecord = summaryJson(k, record);
    shownRecord["runningTime"] = fields.runningTime;
    shownRecord["performers"] = fields.performers;
    shownRecord["songs"] = fields.songs;
    shownRecord["ratingCount"] = figureJson<json>(record.ratingCount);
    shownRecord["ratingTotal"] = figureJson<json>(record.ratingTotal);
    context.out << shownRecord.dump(2) << "\n";
    return exitSuccess;
  }
  std::ostream& out = context.out;
  out << "Record " << k << " of " << count << "\n\n";
  out << "Title        : " << fields.title << "\n";
  out << "Artist       : " << fields.artist << "\n";
  out << "Year         : " << fields.releaseYear << "\n";
  out << "Genre        : " << fields.genre << "\n";
  out << "Running time : " << fields.runningTime << "\n";
  out << "Rating       : " << std::string(static_cast<std::size_t>(starsOf(record)), '*');
  // The blank goes in only behind stars, so a rated record that earns none starts at the
  // parenthesis.
  if (record.ratingCount > 0)
    out << (starsOf(record) ? " " : "") << "(" << numberForExport(record.ratingCount)
        << (record.ratingCount == 1 ? " vote" : " votes") << ", average " << averageText(averageOf(record)) << ")";
  else
    out << "no votes";
  out << "\n\nPerformers:\n";
  for (const std::string& performer : fields.performers) out << "  " << performer << "\n";
  out << "\nSongs:\n";
  for (std::size_t i = 0; i < fields.songs.size(); ++i) {
    char number[24];
    // Right-aligned in three columns, so "  9. " and " 10. " keep the songs in line.
    std::snprintf(number, sizeof number, "%3zu. ", i + 1);
    out << number << fields.songs[i] << "\n";
  }
  return exitSuccess;
}

namespace {

// A record in the running for the top list. Ranking uses the number and the two figures alone, so
// a candidate can be weighed before its record is decoded.
struct Rated {
  std::int64_t number;
  double average;
  double votes;
  MusicRecord record;
};

// The best rated of the first count records, at most topCount: the highest
// average first, then the most votes, then the lower number.
std::vector<Rated> topRated(const RecordFile& file, std::int64_t count) {
  constexpr std::size_t topCount = 10;
  // An average of 4.5 from 8 votes ranks above 4.5 from 2. The record number settles what is left,
  // so records with equal figures still have a fixed order.
  const auto better = [](const Rated& a, const Rated& b) {
    if (a.average != b.average) return a.average > b.average;
    if (a.votes != b.votes) return a.votes > b.votes;
    return a.number < b.number;
  };
  std::vector<Rated> top;
  forEachRecordOf(file, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
    const double votes = le::getDouble(bytes, music::ratingCountOffset);
    // Written as !(votes > 0) so that a stored NaN is skipped along with zero and negative counts;
    // the division below then has a positive divisor.
    if (static_cast<std::int64_t>(k) > count || !(votes > 0)) return;
    const double average = le::getDouble(bytes, music::ratingTotalOffset) / votes;
    const Rated candidate{static_cast<std::int64_t>(k), average, votes, {}};
    // Most rated records rank below the tenth best: they are not decoded.
    if (top.size() == topCount && !better(candidate, top.back())) return;
    top.push_back(candidate);
    top.back().record = decodeMusicRecord(bytes);
    // Sorting after each insertion keeps top.back() the lowest of those held, which the early
    // return above depends on. At most eleven entries are sorted, and the eleventh is dropped at
    // once.
    std::sort(top.begin(), top.end(), better);
    if (top.size() > topCount) top.pop_back();
  });
  return top;
}

struct Stats {
  std::int64_t records;
  // Entries in rating.dat, not the sum of the records' rating counts.
  std::int64_t votes;
  std::int64_t comments;
  std::vector<Rated> top;
};

void printStatsJson(std::ostream& out, const Stats& stats) {
  json best = json::array();
  for (const Rated& rated : stats.top) {
    json row = summaryJson(rated.number, rated.record);
    // The unrounded figure, where the text form prints two decimals.
    row["average"] = rated.average;
    row["votes"] = figureJson<json>(rated.votes);
    best.push_back(row);
  }
  out << json{{"records", stats.records}, {"votes", stats.votes}, {"comments", stats.comments}, {"topRated", best}}
             .dump(2)
      << "\n";
}

void printStatsText(std::ostream& out, const Stats& stats) {
  out << "Records  : " << stats.records << "\nVotes    : " << stats.votes << "\nComments : " << stats.comments << "\n";
  if (stats.top.empty()) {
    out << "\nNo record has been rated yet.\n";
    return;
  }
  out << "\nTop rated:\n";
  Table table({"No.", "Title", "Artist", "Average", "Votes", "Stars"});
  for (const Rated& rated : stats.top)
    table.add({std::to_string(rated.number), trimRight(rated.record.title), trimRight(rated.record.artist),
               averageText(rated.average), numberForExport(rated.votes),
               std::string(static_cast<std::size_t>(starsOf(rated.record)), '*')});
  table.print(out);
}

}  // namespace

int showStats(Context& context, const Arguments& arguments) {
  if (!arguments.positional.empty()) throw UsageError("stats takes no arguments");
  const RecordFile file = openMusicForReading(context);
  const std::int64_t count = wholeRecords(file, music::recordSize);
  std::vector<Rated> top = topRated(file, count);
  // A vote or comment file that does not exist counts as 0 entries and is no failure.
  const auto countOf = [&](const char* name, std::size_t size) -> std::int64_t {
    const std::optional<RecordFile> data = openForReading(context, name);
    return data ? wholeRecords(*data, size) : 0;
  };
  const Stats stats{count, countOf(rating::fileName, rating::recordSize),
                    countOf(comments::fileName, comments::recordSize), std::move(top)};
  if (context.json)
    printStatsJson(context.out, stats);
  else
    printStatsText(context.out, stats);
  return exitSuccess;
}

}  // namespace vinylorn::dbtool
