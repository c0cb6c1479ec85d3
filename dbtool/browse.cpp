// list, show and stats: reading verbs, which take no lock (a record is
// written whole in one write, and only whole records are counted).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <array>
#include <cstdio>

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

// A stored text field without its fill blanks, read in place.
std::string_view storedText(std::string_view bytes, std::size_t offset, std::size_t width) {
  std::string_view text = bytes.substr(offset, width);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

struct Filter {
  std::optional<std::string> search;  // folded CP437 (foldedForSearch)
  std::optional<std::string> genre;
  std::optional<std::int16_t> year;

  // On the stored bytes of a record, which most records fail without being decoded.
  bool matches(std::string_view bytes) const {
    if (year && le::getInt16(bytes, music::releaseYearOffset) != *year) return false;
    const auto holds = [&](std::size_t offset, std::size_t width, const std::string& part) {
      return contains(foldedForSearch(bytes.substr(offset, width)), part);
    };
    if (genre && !holds(music::genreOffset, music::genreWidth, *genre)) return false;
    if (!search) return true;
    if (holds(music::titleOffset, music::titleWidth, *search) || holds(music::artistOffset, music::artistWidth, *search))
      return true;
    for (std::size_t i = 0; i < 10; ++i)
      if (holds(music::performersOffset + i * music::entryWidth, music::entryWidth, *search)) return true;
    for (std::size_t i = 0; i < 20; ++i)
      if (holds(music::songsOffset + i * music::entryWidth, music::entryWidth, *search)) return true;
    return false;
  }
};

Filter filterOf(const Arguments& arguments) {
  Filter filter;
  if (const std::string* text = arguments.value("--search")) filter.search = foldedForSearch(cp437Argument("--search", *text));
  if (const std::string* text = arguments.value("--genre")) filter.genre = foldedForSearch(cp437Argument("--genre", *text));
  if (const std::string* text = arguments.value("--year")) {
    filter.year = parseYear(*text);
    if (!filter.year || trim(*text).empty()) throw UsageError("--year: \"" + *text + "\" is no year");
  }
  return filter;
}

double averageOf(const MusicRecord& record) { return record.ratingCount > 0 ? record.ratingTotal / record.ratingCount : 0; }

std::string averageText(double average) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%.2f", average);
  return buffer;
}

// Columns of CP437 cells, padded before the conversion so every glyph is one column.
class Table {
 public:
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

// The listing's columns of one record, read in place; the numbers are
// written into the row's own room, so a row is filled, never copied.
struct ListedRecord {
  std::array<char, 24> numberRoom;
  std::array<char, 8> yearRoom;
  std::string_view number, title, artist, year, genre;
  std::size_t stars = 0;

  ListedRecord(const ListedRecord&) = delete;
  ListedRecord() = default;
  void fill(std::uint64_t k, std::string_view bytes) {
    number = written(numberRoom, k);
    year = written(yearRoom, le::getInt16(bytes, music::releaseYearOffset));
    title = storedText(bytes, music::titleOffset, music::titleWidth);
    artist = storedText(bytes, music::artistOffset, music::artistWidth);
    genre = storedText(bytes, music::genreOffset, music::genreWidth);
    stars = static_cast<std::size_t>(
        starsOf(le::getDouble(bytes, music::ratingCountOffset), le::getDouble(bytes, music::ratingTotalOffset)));
  }

 private:
  template <std::size_t N, typename Number>
  static std::string_view written(std::array<char, N>& room, Number value) {
    const auto result = std::to_chars(room.data(), room.data() + room.size(), value);
    return std::string_view(room.data(), static_cast<std::size_t>(result.ptr - room.data()));
  }
};

// The listing in two passes over the file, one for the column widths and
// one for the lines, so that it holds no more than a block of records
// however many it shows. Returns the records shown.
std::int64_t printListing(std::ostream& out, const RecordFile& file, std::uint64_t count, const Filter& filter) {
  constexpr const char* headings[] = {"No.", "Title", "Artist", "Year", "Genre", "Stars"};
  std::array<std::size_t, 6> widths{};
  for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::string_view(headings[i]).size();
  std::int64_t shownRows = 0;
  ListedRecord row;
  forEachRecordOf(file, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
    if (k > count || !filter.matches(bytes)) return;
    row.fill(k, bytes);
    const std::size_t cells[] = {row.number.size(), row.title.size(), row.artist.size(),
                                 row.year.size(),   row.genre.size(), row.stars};
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i] = std::max(widths[i], cells[i]);
    ++shownRows;
  });
  // The lines gather in a buffer that goes out in large writes.
  constexpr std::size_t outputBlock = 1 << 20;
  std::string line, lines;
  const auto printLine = [&](const std::array<std::string_view, 6>& cells) {
    line.clear();
    for (std::size_t i = 0; i < cells.size(); ++i) {
      line += cells[i];
      if (i + 1 < cells.size()) line.append(widths[i] - std::min(widths[i], cells[i].size()) + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    const bool plain = std::all_of(line.begin(), line.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    lines += plain ? line : cp437::toUtf8(line);
    lines += '\n';
    if (lines.size() >= outputBlock) {
      out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
      lines.clear();
    }
  };
  printLine({headings[0], headings[1], headings[2], headings[3], headings[4], headings[5]});
  forEachRecordOf(file, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
    if (k > count || !filter.matches(bytes)) return;
    row.fill(k, bytes);
    printLine({row.number, row.title, row.artist, row.year, row.genre, std::string_view("*****").substr(0, row.stars)});
  });
  out.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  return shownRows;
}

json summaryJson(std::int64_t k, const MusicRecord& record) {
  return {{"number", k},           {"title", shown(record.title)}, {"artist", shown(record.artist)},
          {"releaseYear", record.releaseYear}, {"genre", shown(record.genre)},  {"stars", starsOf(record)}};
}

}  // namespace

int listRecords(Context& context, const Arguments& arguments) {
  if (!arguments.positional.empty()) throw UsageError("list takes no record number");
  const Filter filter = filterOf(arguments);
  const RecordFile file = openMusicForReading(context);
  const std::int64_t count = wholeRecords(file, music::recordSize);
  const auto last = static_cast<std::uint64_t>(count);

  if (context.json) {
    json rows = json::array();
    forEachRecordOf(file, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
      if (k <= last && filter.matches(bytes)) rows.push_back(summaryJson(static_cast<std::int64_t>(k), decodeMusicRecord(bytes)));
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
  if (record.ratingCount > 0)
    out << (starsOf(record) ? " " : "") << "(" << numberForExport(record.ratingCount)
        << (record.ratingCount == 1 ? " vote" : " votes") << ", average "
        << averageText(averageOf(record)) << ")";
  else
    out << "no votes";
  out << "\n\nPerformers:\n";
  for (const std::string& performer : fields.performers) out << "  " << performer << "\n";
  out << "\nSongs:\n";
  for (std::size_t i = 0; i < fields.songs.size(); ++i) {
    char number[24];
    std::snprintf(number, sizeof number, "%3zu. ", i + 1);
    out << number << fields.songs[i] << "\n";
  }
  return exitSuccess;
}

namespace {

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
  const auto better = [](const Rated& a, const Rated& b) {
    if (a.average != b.average) return a.average > b.average;
    if (a.votes != b.votes) return a.votes > b.votes;
    return a.number < b.number;
  };
  std::vector<Rated> top;
  forEachRecordOf(file, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
    const double votes = le::getDouble(bytes, music::ratingCountOffset);
    if (static_cast<std::int64_t>(k) > count || !(votes > 0)) return;
    const double average = le::getDouble(bytes, music::ratingTotalOffset) / votes;
    const Rated candidate{static_cast<std::int64_t>(k), average, votes, {}};
    // Most rated records rank below the tenth best: they are not decoded.
    if (top.size() == topCount && !better(candidate, top.back())) return;
    top.push_back(candidate);
    top.back().record = decodeMusicRecord(bytes);
    std::sort(top.begin(), top.end(), better);
    if (top.size() > topCount) top.pop_back();
  });
  return top;
}

struct Stats {
  std::int64_t records;
  std::int64_t votes;
  std::int64_t comments;
  std::vector<Rated> top;
};

void printStatsJson(std::ostream& out, const Stats& stats) {
  json best = json::array();
  for (const Rated& rated : stats.top) {
    json row = summaryJson(rated.number, rated.record);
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
