// The five searches: one scan of music.dat from record 1, each match shown
// with its record menu.
#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <string>
#include <string_view>

#include "app/app.h"
#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"

namespace vinylorn {

namespace {

struct SearchTexts {
  const char* title;
  const char* prompt;
};

SearchTexts textsFor(SearchKind kind) {
  switch (kind) {
    case SearchKind::Album:
      return {"Search for Album Name", " Enter Album Name to Search For : "};
    case SearchKind::Artist:
      return {"Search for Artist/Group Name", " Enter Name to Search For : "};
    case SearchKind::Song:
      return {"Search for Particular Song Name", " Enter Whole/Partial Song Name to Search For : "};
    case SearchKind::Year:
      return {"Search for Album/Record Original Release Date", " Enter Year (example: 1984) to Search For : "};
    case SearchKind::Genre:
      return {"Search for Album/Record Genre Type", " Enter Genre (example: Rock) to Search For : "};
  }
  return {"", ""};
}

// A group of five songs at full width, one blank between them: the longest
// text a search examines.
constexpr std::size_t groupWidth = 5 * music::entryWidth + 4;

// Whether text (at most groupWidth long) turned to upper case holds the
// upper-cased key, without a copy on the heap: the scan tests every record.
bool holdsKey(std::string_view text, std::string_view key) {
  std::array<char, groupWidth> upper;
  const std::size_t size = std::min(text.size(), upper.size());
  std::transform(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size), upper.begin(), upperCaseLetter);
  return contains(std::string_view(upper.data(), size), key);
}

// Songs 5g-4 to 5g as stored, one blank between them.
std::string_view songGroup(std::string_view bytes, std::size_t g, std::array<char, groupWidth>& group) {
  group.fill(' ');
  for (std::size_t i = 0; i < 5; ++i)
    bytes.substr(music::songsOffset + (5 * g + i) * music::entryWidth, music::entryWidth)
        .copy(group.data() + i * (music::entryWidth + 1), music::entryWidth);
  return {group.data(), group.size()};
}

// The parts of a stored record that hold the key, one bit each: bit 0 for a
// single-field kind, bit g for the song kind's group g. The fields are
// examined as stored, with their fill blanks.
unsigned matchedParts(SearchKind kind, std::string_view bytes, std::string_view key) {
  const auto field = [&](std::size_t offset, std::size_t width) {
    return holdsKey(bytes.substr(offset, width), key) ? 1u : 0u;
  };
  switch (kind) {
    case SearchKind::Album:
      return field(music::titleOffset, music::titleWidth);
    case SearchKind::Artist:
      return field(music::artistOffset, music::artistWidth);
    case SearchKind::Year:
      return holdsKey(numberText(le::getInt16(bytes, music::releaseYearOffset)), key) ? 1u : 0u;
    case SearchKind::Genre:
      return field(music::genreOffset, music::genreWidth);
    case SearchKind::Song:
      break;
  }
  unsigned parts = 0;
  std::array<char, groupWidth> group;
  for (std::size_t g = 0; g < 4; ++g)
    if (holdsKey(songGroup(bytes, g, group), key)) parts |= 1u << g;
  return parts;
}

// The current record shown once per matched part; a show after the first
// follows its page 2 and lists page 1 without line ends.
void showMatch(App& app, unsigned parts) {
  for (int i = 0; i < std::popcount(parts); ++i) app.showRecord(i == 0);
}

// When the scan shows its progress line: for the first record, then at most
// every tenth of a second, and whenever the caller must see it (before a
// match, before "End of Records."). A screen per record would flood a slow
// line with counts nobody can read.
class ProgressPace {
 public:
  explicit ProgressPace(MonotonicClock& clock) : clock_(clock) {}
  bool due(bool mustShow) {
    const std::chrono::milliseconds now = clock_.elapsed();
    if (!mustShow && shown_ && now - shownAt_ < interval) return false;
    shown_ = true;
    shownAt_ = now;
    return true;
  }

 private:
  static constexpr std::chrono::milliseconds interval{100};
  MonotonicClock& clock_;
  bool shown_ = false;
  std::chrono::milliseconds shownAt_{};
};

// The count goes out at once: the scan makes no other call on the line until
// the next count, which would hold this one back by a tenth of a second.
void showProgress(App& app) {
  app.door().ClearScreen(0);
  app.printAt("Searching Record #: " + numberText(app.recordNumber()), 1, 1, {.foreground = 9});
  app.door().line().flush();
}

}  // namespace

void App::searchRecords(SearchKind kind) {
  const SearchTexts texts = textsFor(kind);
  door_.setActivity("a search");
  door_.ClearScreen(0);
  drawBanner();
  printAt(texts.title, bannerRow, 30, {.foreground = 1, .background = bannerBackground});
  door_.NewLines(2);
  // The first print after a banner title keeps the title's light grey background.
  printHere(texts.prompt, {.foreground = 0, .background = bannerBackground, .newLine = false});
  const std::string reply = readReply(30);
  if (reply.empty()) return;
  const std::string key = upperCase(reply);

  const std::int32_t n = openMusicFile();
  MusicScan scan(*musicFile_, n);
  ProgressPace pace(clock_);
  // Record 1 is examined first in every case: an empty database shows its
  // progress line and has nothing to read.
  recordNumber_ = 1;
  if (n < 1) showProgress(*this);
  for (; recordNumber_ <= n; ++recordNumber_) {
    const std::string_view bytes = scan.record(recordNumber_);
    const unsigned parts = matchedParts(kind, bytes, key);
    if (pace.due(parts != 0 || recordNumber_ == n)) showProgress(*this);
    if (parts != 0) {
      record_ = decodeMusicRecord(bytes);
      showMatch(*this, parts);
      if (!recordMenu(false)) return;
      scan.readAfresh();
    }
  }

  endOfRecords();
}

}  // namespace vinylorn
