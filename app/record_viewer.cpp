// Browsing by record number, the two-page record display and the record
// menu under it.
#include <algorithm>
#include <string>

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

// Stored fields are shown as plain text, whatever an old file holds.
void printField(App& app, const std::string& text, int row, int column, Style style) {
  app.printAt(replaceControlCharacters(text), row, column, style);
}

// The record number and the fields above the lists, on either page.
void showRecordHeader(App& app, bool newLines) {
  const MusicRecord& record = app.currentRecord;
  printField(app, numberText(app.currentRecordNumber), 4, 8, {.foreground = 0, .background = 4, .newLine = newLines});
  const Style field{.foreground = 10, .newLine = newLines};
  printField(app, trimRight(record.title), 3, fieldColumn, field);
  printField(app, trimRight(record.artist), 4, fieldColumn, field);
  printField(app, trimmedNumberText(record.releaseYear), 5, fieldColumn, field);
  printField(app, fixedField(record.genre, music::genreWidth), 6, fieldColumn, field);
  printField(app, fixedField(record.runningTime, music::runningTimeWidth), 7, fieldColumn, field);
  // The cast to an unsigned size relies on starCountFor never returning less than 0; a negative
  // count would ask for an enormous string.
  printField(app, std::string(static_cast<std::size_t>(app.starCountFor(record)), '*'), 8, fieldColumn, field);
}

}  // namespace

std::int16_t App::starCountFor(const MusicRecord& record) {
  // A total of 0 means no votes yet and skips the division, whose divisor would then be 0 too.
  const double average = record.ratingTotal == 0 ? 0 : record.ratingTotal / record.ratingCount;
  // Only a damaged record averages outside 1..5 (or to no number at all).
  starCount = average > 0 ? roundHalfEven(std::min(average, 5.0)) : std::int16_t{0};
  return starCount;
}

void App::showRecord(bool pageOneLineEnds) {
  const bool ansi = door_.caller.ansiMode;
  if (ansi) door_.DisplayFile("2.ans");
  // Line ends after the fields list page 1 for a plain caller.
  showRecordHeader(*this, pageOneLineEnds);
  for (std::size_t i = 0; i < currentRecord.performers.size(); ++i)
    printField(*this, fixedField(currentRecord.performers[i], music::entryWidth), firstListRow + static_cast<int>(i), 6,
               {.foreground = 15, .newLine = pageOneLineEnds});
  // Printing nothing only moves the cursor to the waiting place on the bottom row. The reply is
  // dropped, so a key or a time-out leads on to page 2.
  printAt("", layout::callerRows, 29, {.newLine = false});
  readReply(1);

  if (ansi) door_.DisplayFile("3.ans");
  showRecordHeader(*this, false);
  // Songs run down two columns: index 3 stands at row 14, column 5, and index 13 at row 14, column
  // 42.
  for (std::size_t i = 0; i < currentRecord.songs.size(); ++i)
    printField(*this, fixedField(currentRecord.songs[i], music::entryWidth), firstListRow + static_cast<int>(i % 10),
               i < 10 ? 5 : 42, {.foreground = 9, .newLine = false});
}

bool App::recordMenu(bool paging) {
  printAt(paging ? browseMenu : searchMenu, layout::callerRows, 3, {.foreground = 3, .newLine = false});
  // A key that fits no branch, or a time-out, still returns true, so browseRecords reads and shows
  // the same record again.
  const std::string key = upperCase(readReply(1));
  if (key == "Q") {
    musicFile.reset();
    return false;
  }
  if (key == "R") rateRecord();
  else if (key == "C") {
    // enterComment has already closed music.dat when it returns false, so nothing is left to reset
    // here.
    if (!enterComment()) return false;
  } else if (key == "*") readComments();
  else if (key == "D") downloadRecord();
  else if (paging && key == "P") currentRecordNumber = std::max(currentRecordNumber - 1, 1);
  else if (paging && key == "N") ++currentRecordNumber;
  starCount = 0;
  return true;
}

void App::browseRecords() {
  door_.ClearScreen(0);
  musicFile.emplace(dataFolder_);
  // Counted once, so records appended while the caller browses lie beyond the end of this walk.
  const std::int32_t n = musicFile->recordCount();
  if (n < 1) {
    musicFile.reset();
    return notice("No Records.");
  }

  door_.ClearScreen(0);
  printHere("Data Records Range from 1 to " + numberText(n) + ". Enter Record Number to Start: ",
            {.foreground = 13, .newLine = false});
  // Any reply outside 1..n, however large, is simply no record.
  const auto k = roundHalfEvenChecked32(readNumber(readReply(9)));
  // The "-1" of a time-out falls outside the range as well and ends in the same notice.
  if (!k || *k < 1 || *k > n) {
    musicFile.reset();
    return notice("NO SUCH RECORD!");
  }

  currentRecordNumber = *k;
  for (;;) {
    // Read anew on each pass, so a vote just stored shows in the stars.
    currentRecord = musicFile->readRecord(currentRecordNumber);
    door_.setActivity("browsing record " + std::to_string(currentRecordNumber));
    showRecord();
    if (!recordMenu(true)) return;
    // Tested before the loop reads again, so record n + 1 is never requested.
    if (currentRecordNumber > n) return endOfRecords();
  }
}

void App::endOfRecords() {
  musicFile.reset();
  door_.ClearScreen(0);
  notice("End of Records.");
}

}  // namespace vinylorn
