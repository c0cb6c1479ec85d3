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

constexpr const char* browseMenu =
    "[@P@]revious [@N@]ext [@D@]ownload [@R@]ate [@C@]omment [@*@] Read Comments [^Q^]uit : ";
constexpr const char* searchMenu = "[@N@]ext [@D@]ownload [@R@]ate [@C@]omment [@*@] Read Comments [^Q^]uit : ";

constexpr int fieldColumn = 39;
constexpr int firstListRow = 11;

}  // namespace

std::int16_t App::starCountFor(const MusicRecord& record) {
  const double average = record.ratingTotal == 0 ? 0 : record.ratingTotal / record.ratingCount;
  // Only a damaged record averages outside 1..5 (or to no number at all).
  starCount = average > 0 ? roundHalfEven(std::min(average, 5.0)) : std::int16_t{0};
  return starCount;
}

void App::showRecord() {
  // Stored fields are shown as plain text, whatever an old file holds.
  const auto printField = [this](const std::string& text, int row, int column) {
    appScreen.text = replaceControlCharacters(text);
    appScreen.row = row;
    appScreen.column = column;
    printAt();
  };
  const auto printHeader = [&] {
    appScreen.foreground = 0;
    appScreen.background = 4;
    printField(numberText(currentRecordNumber), 4, 8);
    appScreen.background = 0;
    appScreen.foreground = 10;
    printField(trimRight(currentRecord.title), 3, fieldColumn);
    printField(trimRight(currentRecord.artist), 4, fieldColumn);
    printField(trimmedNumberText(currentRecord.releaseYear), 5, fieldColumn);
    printField(fixedField(currentRecord.genre, music::genreWidth), 6, fieldColumn);
    printField(fixedField(currentRecord.runningTime, music::runningTimeWidth), 7, fieldColumn);
    printField(std::string(static_cast<std::size_t>(starCountFor(currentRecord)), '*'), 8, fieldColumn);
  };
  const bool ansi = door_.caller.ansiMode;

  if (ansi) door_.DisplayFile("2.ans");
  printHeader();
  appScreen.foreground = 15;
  for (std::size_t i = 0; i < currentRecord.performers.size(); ++i)
    printField(fixedField(currentRecord.performers[i], music::entryWidth), firstListRow + static_cast<int>(i), 6);
  appScreen.foreground = 0;
  appScreen.newLine = false;
  printField("", layout::callerRows, 29);
  appScreen.replyLength = 1;
  readReply();

  if (ansi) door_.DisplayFile("3.ans");
  printHeader();
  appScreen.foreground = 9;
  for (std::size_t i = 0; i < currentRecord.songs.size(); ++i)
    printField(fixedField(currentRecord.songs[i], music::entryWidth), firstListRow + static_cast<int>(i % 10),
               i < 10 ? 5 : 42);
}

bool App::recordMenu(bool paging) {
  appScreen.text = paging ? browseMenu : searchMenu;
  appScreen.row = layout::callerRows;
  appScreen.column = 3;
  appScreen.foreground = 3;
  appScreen.background = 0;
  printAt();
  appScreen.replyLength = 1;
  readReply();
  appScreen.newLine = true;

  const std::string key = upperCase(door_.input().text());
  if (key == "Q") {
    musicFile.reset();
    return false;
  }
  if (key == "R") rateRecord();
  else if (key == "C") {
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
  const std::int32_t n = musicFile->recordCount();
  if (n < 1) {
    appScreen.text = "No Records.";
    appScreen.foreground = 12;
    printHere();
    musicFile.reset();
    door_.PressEnter();
    return;
  }

  door_.ClearScreen(0);
  appScreen.text = "Data Records Range from 1 to " + numberText(n) + ". Enter Record Number to Start: ";
  appScreen.foreground = 13;
  appScreen.newLine = false;
  printHere();
  appScreen.replyLength = 9;
  readReply();
  // Any reply outside 1..n, however large, is simply no record.
  const auto k = roundHalfEvenChecked32(readNumber(door_.input().text()));
  if (!k || *k < 1 || *k > n) {
    appScreen.text = "NO SUCH RECORD!";
    appScreen.foreground = 12;
    printHere();
    musicFile.reset();
    door_.PressEnter();
    return;
  }

  currentRecordNumber = *k;
  for (;;) {
    currentRecord = musicFile->readRecord(currentRecordNumber);
    door_.setActivity("browsing record " + std::to_string(currentRecordNumber));
    showRecord();
    if (!recordMenu(true)) return;
    if (currentRecordNumber > n) return endOfRecords();
  }
}

void App::endOfRecords() {
  musicFile.reset();
  door_.ClearScreen(0);
  appScreen.text = "End of Records.";
  appScreen.foreground = 12;
  printHere();
  door_.PressEnter();
}

}  // namespace vinylorn
