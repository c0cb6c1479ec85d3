// Record-menu key D: the record on screen as a text file, sent by the
// sysop's transfer program for the protocol the caller picks.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "core/numbers.h"
#include "core/text.h"
#include "door/node_monitor.h"
#include "platform/files.h"
#include "platform/process.h"

namespace vinylorn {

namespace {

constexpr int downloadLocation = 180;
const std::string separator = [] {
  std::string line;
  for (int i = 0; i < 38; ++i) line += "-=";
  return line + "-";
}();

bool isLetterOrDigit(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The file name: hour and second of the clock, the first four characters of
// the title field, ".rec". Only letters and digits of the title are kept
// (anything else becomes "_"), so no title can reach outside the folder or
// change what a transfer program does.
std::string recordFileName(const MusicRecord& record, const ClockReading& time) {
  std::string title = fixedField(record.title, music::titleWidth).substr(0, 4);
  for (char& c : title)
    if (!isLetterOrDigit(c)) c = '_';
  return twoDigitText(time.hour) + twoDigitText(time.second) + title + ".rec";
}

std::string recordText(const MusicRecord& record) {
  std::string text;
  auto line = [&text](std::string_view content) {
    text += content;
    text += "\r\n";
  };
  line("Marrowick's Vinylorn 1.0 - a record from the Vinylorn music database");
  line("");
  line("Album/Record : " + fixedField(record.title, music::titleWidth));
  line("Artist(s)    : " + fixedField(record.artist, music::artistWidth));
  line("Release Date : " + numberText(record.releaseYear));
  line("Genre Type   : " + fixedField(record.genre, music::genreWidth));
  line("Running Time : " + fixedField(record.runningTime, music::runningTimeWidth));
  line("");
  line(separator);
  line("                                Tracks");
  line("");
  for (const std::string& song : record.songs) line(fixedField(song, music::entryWidth));
  line("");
  line(separator);
  line("                                Artist(s)");
  line("");
  for (const std::string& performer : record.performers) line(fixedField(performer, music::entryWidth));
  return text;
}

}  // namespace

void App::downloadRecord() {
  const CallerActivity transfer(door_, "a transfer");
  door_.ClearScreen(0);
  printHere("One Moment.. formatting ascii record...", {.foreground = 7});
  door_.NewLines(1);
  const std::string fileName = recordFileName(record_, door_.clock().now());
  const std::filesystem::path file = dataFolder_ / fileName;
  replaceFile(file, recordText(record_), downloadLocation);

  printHere("Filename: " + fileName, {.foreground = 13});
  door_.NewLines(1);
  printHere(" Select File Transfer Protocol :", {.foreground = 15});
  door_.NewLines(1);
  for (const char* choice : {" [^X^]modem", " [^Y^]modem", " [^Z^]modem", " [^A^]bort"})
    printHere(choice, {.foreground = 3});
  door_.LineInput({.maximumLength = 1,
                   .timeOut = 180,
                   .echoForeground = 12,
                   .promptForeground = 8,
                   .promptBackground = 7,
                   .echo = true});

  const std::string reply = upperCase(door_.input().text());
  if (reply == "A") return;
  if (reply == "X" || reply == "Y" || reply == "Z") {
    const std::string batchName = lowerCase(reply) + "down.bat";
    // The port goes as the batch file's first word saw it on the command
    // line: the blank that numberText puts before it only separated the words there.
    if (auto program = findProgram(dataFolder_, batchName, door_.environment().value("PATH")))
      door_.runTransferProgram({*program, trimmedNumberText(door_.caller.comPort), fileName});
  }
  door_.ClearScreen(0);
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace vinylorn
