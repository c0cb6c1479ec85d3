// Main-menu key A: the caller types a new listing, which is appended to
// music.dat as its last record.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/app.h"
#include "core/numbers.h"
#include "core/text.h"

namespace vinylorn {

namespace {

constexpr int entryLength = 30;

bool isAbort(std::string_view reply) { return upperCase(reply) == "/Q"; }

}  // namespace

void App::addListing() {
  // A prompt on the current line, then the caller's reply.
  auto ask = [this](std::string_view prompt, int foreground, int length) {
    printHere(prompt, foreground, false);
    appScreen.replyLength = length;
    readReply();
    return door_.inputText;
  };
  auto abort = [this] { door_.ClearScreen(0); };

  door_.ClearScreen(0);
  printHere("\xFE ~Add New Listing to the Database...~", 8);
  door_.NewLines(1);
  printHere("        Here you will be able to add a Musical Listing to the Online Databasse.", 7);
  printHere(" You can ABORT an Entry at anytime by putting a /Q on a blank line.  You will ", 7);
  printHere(" also be given an opportunity to Save or Trash your listing when done.", 7);
  door_.NewLines(2);

  MusicRecord& listing = currentRecord;
  const std::string title = ask("Enter Album/Single/Media Title : ", 15, entryLength);
  if (isAbort(title)) return abort();
  listing.title = title;
  const std::string artist = ask("Enter Artist/Group : ", 15, entryLength);
  if (isAbort(artist)) return abort();
  listing.artist = artist;
  const std::string year = ask("Enter Year this Media was Released : ", 15, entryLength);
  if (isAbort(year)) return abort();
  // A number the 16-bit field cannot hold is stored as no year.
  listing.releaseYear = roundHalfEvenChecked(readNumber(year)).value_or(0);
  const std::string genre = ask("Enter Genre Type of this Media : ", 15, entryLength);
  if (isAbort(genre)) return abort();
  listing.genre = std::string(leftPart(genre, music::genreWidth));
  const std::string runningTime = ask("Enter Running Time of this Media : ", 15, entryLength);
  if (isAbort(runningTime)) return abort();
  listing.runningTime = std::string(leftPart(runningTime, music::runningTimeWidth));

  door_.ClearScreen(0);
  printHere("Enter up to 10 Performers from the Media and what they Do in the Media. For", 14);
  printHere("Example, Jonah Quist \\ Vocals. Enter on Blank Line goes to next Section.", 14);
  door_.NewLines(2);
  std::array<std::string, 10> performers;
  for (std::size_t i = 0; i < performers.size(); ++i) {
    const std::string reply = ask(numberText(static_cast<long long>(i + 1)) + ":", 5, entryLength);
    if (reply.empty()) break;
    if (isAbort(reply)) return abort();
    performers[i] = upperCase(reply);
  }
  listing.performers = performers;
  door_.NewLines(1);

  door_.ClearScreen(0);
  printHere("Enter up to 20 Songs from the Media. Enter on Blank Line Goes to Next Section.", 14);
  std::array<std::string, 20> songs;
  for (std::size_t j = 0; j < songs.size(); ++j) {
    const std::string reply = ask(numberText(static_cast<long long>(j + 1)) + ":", 5, entryLength);
    if (reply.empty()) break;
    if (isAbort(reply)) return abort();
    songs[j] = upperCase(reply);
  }
  listing.songs = songs;
  listing.ratingCount = 0;
  listing.ratingTotal = 0;

  door_.ClearScreen(0);
  const std::string choice = ask("\xFE ~~[^S^~]ave or [~^T^~]rash this listing : ~", 8, 1);
  if (upperCase(choice) == "T") return;
  MusicFile(dataFolder_).appendRecord(listing);
  door_.ClearScreen(0);
}

}  // namespace vinylorn
