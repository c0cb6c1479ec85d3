// The five searches: one scan of music.dat from record 1, each match shown
// with its record menu.
#include <string>

#include "app/app.h"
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

// The text a single-field kind examines, as stored with its fill blanks.
std::string examinedText(SearchKind kind, const MusicRecord& record) {
  switch (kind) {
    case SearchKind::Album:
      return fixedField(record.title, music::titleWidth);
    case SearchKind::Artist:
      return fixedField(record.artist, music::artistWidth);
    case SearchKind::Year:
      return numberText(record.releaseYear);
    case SearchKind::Genre:
      return fixedField(record.genre, music::genreWidth);
    case SearchKind::Song:
      break;
  }
  return {};
}

// Songs 5g-4 to 5g at full width, one blank between them.
std::string songGroup(const MusicRecord& record, std::size_t g) {
  std::string group;
  for (std::size_t i = 5 * g; i < 5 * g + 5; ++i) {
    if (i > 5 * g) group += ' ';
    group += fixedField(record.songs[i], music::entryWidth);
  }
  return group;
}

// Shows the current record when the text searched holds the upper-cased key.
bool showIfMatched(App& app, SearchKind kind, const std::string& key) {
  if (kind != SearchKind::Song) {
    if (!contains(upperCase(examinedText(kind, app.currentRecord)), key)) return false;
    app.showRecord();
    return true;
  }
  // Each group of five songs that holds the key shows the record once; a
  // show after the first follows its page 2 and lists page 1 without line ends.
  bool matched = false;
  for (std::size_t g = 0; g < 4; ++g) {
    if (!contains(upperCase(songGroup(app.currentRecord, g)), key)) continue;
    app.showRecord(!matched);
    matched = true;
  }
  return matched;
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

  musicFile.emplace(dataFolder_);
  const std::int32_t n = musicFile->recordCount();
  // Record 1 is examined first in every case: an empty database shows its
  // progress line and has nothing to read.
  currentRecordNumber = 1;
  do {
    door_.ClearScreen(0);
    printAt("Searching Record #: " + numberText(currentRecordNumber), 1, 1, {.foreground = 9});
    if (currentRecordNumber > n) break;
    currentRecord = musicFile->readRecord(currentRecordNumber);
    if (showIfMatched(*this, kind, key) && !recordMenu(false)) return;
    starCount = 0;
  } while (++currentRecordNumber <= n);

  endOfRecords();
}

}  // namespace vinylorn
