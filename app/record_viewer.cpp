// Browsing by record number, the two-page record display and the record
// menu under it.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "app/app.h"
#include "core/numbers.h"
#include "core/text.h"
#include "door/screen_layout.h"

namespace vinylorn {

namespace {

// recordMenu shows this text when paging is true and searchMenu otherwise; only this one offers P,
// which the menu ignores without paging.
constexpr const char* browseMenu =
    "[@P@]revious [@N@]ext [@D@]ownload [@R@]ate [@C@]omment [@*@] Read Comments [^Q^]uit : ";
constexpr const char* searchMenu = "[@N@]ext [@D@]ownload [@R@]ate [@C@]omment [@*@] Read Comments [^Q^]uit : ";

constexpr int fieldColumn = 39;
// Both lists start here and use ten rows per column, so entries 0 to 9 fill rows 11 to 20.
constexpr int firstListRow = 11;

// The average rating as whole stars, halves rounded to even.
std::string starsOf(const MusicRecord& record) {
  const double average = record.ratingTotal == 0 ? 0 : record.ratingTotal / record.ratingCount;
  // Only a damaged record averages outside 1..5 (or to no number at all).
  const std::int16_t stars = average > 0 ? roundHalfEven(std::min(average, 5.0)) : std::int16_t{0};
  return std::string(static_cast<std::size_t>(stars), '*');
}

// Stored fields are shown as plain text, whatever an old file holds.
void printField(App& app, const std::string& text, int row, int column, Style style) {
  app.printAt(replaceControlCharacters(text), row, column, style);
}

// The record number and the fields above the lists, on either page.
void showRecordHeader(App& app, bool newLines) {
  const MusicRecord& record = app.record();
  printField(app, numberText(app.recordNumber()), 4, 8, {.foreground = 0, .background = 4, .newLine = newLines});
  const Style field{.foreground = 10, .newLine = newLines};
  printField(app, trimRight(record.title), 3, fieldColumn, field);
  printField(app, trimRight(record.artist), 4, fieldColumn, field);
  printField(app, trimmedNumberText(record.releaseYear), 5, fieldColumn, field);
  printField(app, fixedField(record.genre, music::genreWidth), 6, fieldColumn, field);
  printField(app, fixedField(record.runningTime, music::runningTimeWidth), 7, fieldColumn, field);
  printField(app, starsOf(record), 8, fieldColumn, field);
}

// A caller without ANSI gets no screen files: the labels they hold come
// with the fields, one field to a line.
void showPlainHeader(App& app, std::string_view page) {
  const MusicRecord& record = app.record();
  const std::pair<const char*, std::string> fields[] = {
      {"Record #", trimmedNumberText(app.recordNumber())},
      {"Album/Title", trimRight(record.title)},
      {"Artist/Group", trimRight(record.artist)},
      {"Released", trimmedNumberText(record.releaseYear)},
      {"Genre", trimRight(record.genre)},
      {"Running Time", trimRight(record.runningTime)},
      {"Rating", starsOf(record)},
  };
  app.printHere(std::string("Vinylorn Music Database - ") + std::string(page), {.foreground = 15});
  for (const auto& [label, value] : fields)
    app.printHere(fixedField(label, 13) + ": " + replaceControlCharacters(value), {.foreground = 10});
}

// The filled entries of a list under its heading, numbered from 1.
template <std::size_t count>
void showPlainList(App& app, std::string_view heading, const std::array<std::string, count>& entries) {
  app.printHere(heading, {.foreground = 14});
  for (std::size_t i = 0; i < count; ++i) {
    const std::string entry = trimRight(entries[i]);
    if (!entry.empty())
      app.printHere(fixedField(trimmedNumberText(static_cast<long long>(i + 1)), 3) + replaceControlCharacters(entry),
                    {.foreground = 15});
  }
}

void showPlainRecord(App& app) {
  showPlainHeader(app, "Record Page 1 of 2");
  showPlainList(app, "Performers - and what they do", app.record().performers);
  app.printHere("Press any key for the track list", {.foreground = 7, .newLine = false});
  app.readReply(1);
  showPlainHeader(app, "Record Page 2 of 2");
  showPlainList(app, "Tracks", app.record().songs);
}

}  // namespace

void App::showRecord(bool pageOneLineEnds) {
  if (!door_.caller.ansiMode) return showPlainRecord(*this);
  door_.DisplayFile("2.ans");
  // The fields of page 1 end with line ends unless it follows its own page 2.
  showRecordHeader(*this, pageOneLineEnds);
  for (std::size_t i = 0; i < record_.performers.size(); ++i)
    printField(*this, fixedField(record_.performers[i], music::entryWidth), firstListRow + static_cast<int>(i), 6,
               {.foreground = 15, .newLine = pageOneLineEnds});
  printAt("", layout::callerRows, 29, {.newLine = false});
  readReply(1);

  door_.DisplayFile("3.ans");
  showRecordHeader(*this, false);
  for (std::size_t i = 0; i < record_.songs.size(); ++i)
    printField(*this, fixedField(record_.songs[i], music::entryWidth), firstListRow + static_cast<int>(i % 10),
               i < 10 ? 5 : 42, {.foreground = 9, .newLine = false});
}

bool App::recordMenu(bool paging) {
  printAt(paging ? browseMenu : searchMenu, layout::callerRows, 3, {.foreground = 3, .newLine = false});
  const std::string key = upperCase(readReply(1));
  if (key == "Q") {
    leaveRecordMenu();
    return false;
  }
  if (key == "R")
    rateRecord();
  else if (key == "C") {
    if (!enterComment()) return false;
  } else if (key == "*")
    readComments();
  else if (key == "D")
    downloadRecord();
  else if (paging && key == "P")
    recordNumber_ = std::max(recordNumber_ - 1, 1);
  else if (paging && key == "N")
    ++recordNumber_;
  return true;
}

void App::browseRecords() {
  door_.ClearScreen(0);
  const std::int32_t n = openMusicFile();
  if (n < 1) {
    leaveRecordMenu();
    return notice("No Records.");
  }

  door_.ClearScreen(0);
  printHere("Data Records Range from 1 to " + numberText(n) + ". Enter Record Number to Start: ",
            {.foreground = 13, .newLine = false});
  // Any reply outside 1..n, however large, is simply no record.
  const auto k = roundHalfEvenChecked32(readNumber(readReply(9)));
  if (!k || *k < 1 || *k > n) {
    leaveRecordMenu();
    return notice("NO SUCH RECORD!");
  }

  recordNumber_ = *k;
  for (;;) {
    turnTo(recordNumber_);
    door_.setActivity("browsing record " + std::to_string(recordNumber_));
    showRecord();
    if (!recordMenu(true)) return;
    if (recordNumber_ > n) return endOfRecords();
  }
}

void App::endOfRecords() {
  leaveRecordMenu();
  door_.ClearScreen(0);
  notice("End of Records.");
}

}  // namespace vinylorn
