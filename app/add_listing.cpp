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

// A prompt on the current line, then the caller's reply as plain text.
std::string ask(App& app, std::string_view prompt, int foreground, int length) {
  app.printHere(prompt, {.foreground = foreground, .newLine = false});
  return replaceControlCharacters(app.readReply(length));
}

// Title, artist, year, genre and running time; false when the caller aborts.
bool askDetails(App& app, MusicRecord& listing) {
  const std::string title = ask(app, "Enter Album/Single/Media Title : ", 15, entryLength);
  if (isAbort(title)) return false;
  listing.title = title;
  const std::string artist = ask(app, "Enter Artist/Group : ", 15, entryLength);
  if (isAbort(artist)) return false;
  listing.artist = artist;
  const std::string year = ask(app, "Enter Year this Media was Released : ", 15, entryLength);
  if (isAbort(year)) return false;
  // A number the 16-bit field cannot hold is stored as no year.
  listing.releaseYear = roundHalfEvenChecked(readNumber(year)).value_or(0);
  const std::string genre = ask(app, "Enter Genre Type of this Media : ", 15, entryLength);
  if (isAbort(genre)) return false;
  listing.genre = std::string(leftPart(genre, music::genreWidth));
  const std::string runningTime = ask(app, "Enter Running Time of this Media : ", 15, entryLength);
  if (isAbort(runningTime)) return false;
  listing.runningTime = std::string(leftPart(runningTime, music::runningTimeWidth));
  return true;
}

// The numbered entries of a list in upper case, up to a blank reply; false
// when the caller aborts.
template <std::size_t count>
bool askEntries(App& app, std::array<std::string, count>& entries) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string reply = ask(app, numberText(static_cast<long long>(i + 1)) + ":", 5, entryLength);
    if (reply.empty()) break;
    if (isAbort(reply)) return false;
    entries[i] = upperCase(reply);
  }
  return true;
}

}  // namespace

void App::addListing() {
  door_.setActivity("add listing");
  door_.ClearScreen(0);
  printHere("\xFE ~Add New Listing to the Database...~", {.foreground = 8});
  door_.NewLines(1);
  printHere("        Here you will be able to add a Musical Listing to the Online Databasse.", {.foreground = 7});
  printHere(" You can ABORT an Entry at anytime by putting a /Q on a blank line.  You will ", {.foreground = 7});
  printHere(" also be given an opportunity to Save or Trash your listing when done.", {.foreground = 7});
  door_.NewLines(2);

  MusicRecord listing;
  if (!askDetails(*this, listing)) return door_.ClearScreen(0);

  door_.ClearScreen(0);
  printHere("Enter up to 10 Performers from the Media and what they Do in the Media. For", {.foreground = 14});
  printHere("Example, Jonah Quist \\ Vocals. Enter on Blank Line goes to next Section.", {.foreground = 14});
  door_.NewLines(2);
  decltype(listing.performers) performers;
  if (!askEntries(*this, performers)) return door_.ClearScreen(0);
  listing.performers = performers;
  door_.NewLines(1);

  door_.ClearScreen(0);
  printHere("Enter up to 20 Songs from the Media. Enter on Blank Line Goes to Next Section.", {.foreground = 14});
  decltype(listing.songs) songs;
  if (!askEntries(*this, songs)) return door_.ClearScreen(0);
  listing.songs = songs;
  listing.ratingCount = 0;
  listing.ratingTotal = 0;

  door_.ClearScreen(0);
  const std::string choice = ask(*this, "\xFE ~~[^S^~]ave or [~^T^~]rash this listing : ~", 8, 1);
  if (upperCase(choice) == "T") return;
  if (!changeData([&] { MusicFile(dataFolder_).appendRecord(listing); })) return door_.ClearScreen(0);
  door_.ClearScreen(0);
}

}  // namespace vinylorn
