// Record-menu key D: the record on screen as a text file, sent by the
// sysop's transfer program for the protocol the caller picks.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "core/numbers.h"
#include "core/text.h"
#include "door/door.h"
#include "door/node_monitor.h"
#include "platform/files.h"
#include "platform/private_folder.h"
#include "platform/process.h"

namespace vinylorn {

namespace {

constexpr int downloadLocation = 180;
constexpr const char* notAvailable = "This Download is Not Available.";
// A program that could not be started, and the shell's statuses for a
// command it did not find or could not run.
constexpr int cannotStart = -1;
constexpr int notFound = 127;
constexpr int notExecutable = 126;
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

// The folder as an absolute path, for the program's run and the sysop's notes.
std::filesystem::path absoluteFolder(const std::filesystem::path& folder) {
  std::filesystem::path path = std::filesystem::absolute(folder).lexically_normal();
  return path.has_filename() ? path : path.parent_path();
}

// A download that cannot start: the sysop reads why (the failure log's
// warning line, and stderr), the caller that it is not available.
void tellNotAvailable(App& app, Door& door, const std::string& why) {
  door.LogWarning(why + ": no download");
  app.notice(notAvailable);
}

// The batch file for the protocol letter.
void sendRecordFile(App& app, Door& door, char protocol, const PrivateFolder& folder, const std::string& fileName) {
  const std::string batchName = std::string(1, protocol) + "down.bat";
  const std::filesystem::path doorFolder = absoluteFolder(app.dataFolder());
  const auto program = findProgram(doorFolder, batchName, door.environment().value("PATH"));
  if (!program)
    return tellNotAvailable(app, door, batchName + " is neither in " + doorFolder.string() + " nor on PATH");
  const FileDescriptor errors = folder.unnamedFile();
  // The port goes as the batch file's first word saw it on the command
  // line: the blank that numberText puts before it only separated the words
  // there. The file goes as its path from the door's folder, where the
  // program runs; the protocols send its name alone.
  const std::string path = (folder.path().filename() / fileName).string();
  const int status = door.runTransferProgram({*program, trimmedNumberText(door.caller.comPort), path},
                                             {.folder = doorFolder, .error = errors.get()});
  if (status != cannotStart && status != notFound && status != notExecutable) return;
  const std::string said = replaceControlCharacters(lastLineOf(errors));
  tellNotAvailable(app, door,
                   *program + (status == cannotStart ? " could not be started" : " found no program to run") +
                       (said.empty() ? std::string() : ": " + said));
}

}  // namespace

void App::downloadRecord() {
  const CallerActivity transfer(door_, "a transfer");
  door_.ClearScreen(0);
  printHere("One Moment.. formatting ascii record...", {.foreground = 7});
  door_.NewLines(1);
  // Nodes share the data folder, and two downloads in one second can give
  // the same file name: each is written in a folder of its own, which goes
  // with it on every way out (a hang-up and a time limit included).
  const PrivateFolder folder(dataFolder_, "download-", downloadLocation);
  const std::string fileName = recordFileName(record_, door_.clock().now());
  replaceFile(folder.path() / fileName, recordText(record_), downloadLocation);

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

  const std::string reply = lowerCase(door_.input().text());
  if (reply == "a") return;
  if (reply == "x" || reply == "y" || reply == "z") sendRecordFile(*this, door_, reply[0], folder, fileName);
  door_.ClearScreen(0);
}

}  // namespace vinylorn
