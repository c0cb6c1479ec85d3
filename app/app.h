// The Vinylorn music database: one App per run on top of the door
// framework. Every screen prints through printAt and printHere and reads
// the caller's replies through readReply.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "door/door.h"
#include "platform/clock.h"
#include "records/music_record.h"

namespace vinylorn {

// How an application print looks: colour numbers, and whether a new line follows.
struct Style {
  int foreground = 0;
  int background = 0;
  bool newLine = true;
};

// Titles stand on the banner's middle band (row 2), light grey behind them.
inline constexpr int bannerRow = 2;
inline constexpr int bannerBackground = 7;

enum class SearchKind { Album, Artist, Song, Year, Genre };

inline constexpr const char* doorTitleText = "Marrowick's Vinylorn ";
inline constexpr const char* doorVersionText = "1.0";
// A vote or comment whose album was deleted or changed since it was shown.
inline constexpr const char* albumGoneText = "This Album has been Changed or Removed.";
// A vote, comment or listing the data files refuse (a read-only mount, file modes).
inline constexpr const char* readOnlyText = "The database is read-only just now.";

// True for the command line that runs the record-deletion mode: "DELETE" in
// any letter case after leading blanks, and nothing after it.
bool isDeletionCommand(std::string_view commandLine);

class App {
 public:
  // clock paces what a long scan shows the caller.
  App(Door& door, std::filesystem::path dataFolder, MonotonicClock& clock);

  // startApplication from the door start-up on (the deletion-mode test is
  // made before the door exists). Ends by throwing ProgramEnd or Failure.
  [[noreturn]] void startApplication(std::string_view commandLine);
  [[noreturn]] void showMainMenu();
  [[noreturn]] void quitToBoard();

  // Screen helpers: colour-code text at a place or where the cursor stands;
  // the caller's reply of at most length characters ("-1" after 180 seconds).
  void printAt(std::string_view text, int row, int column, Style style);
  void printHere(std::string_view text, Style style);
  std::string readReply(int length);
  // A line of running text that starts with typed; with flowsOn a word that
  // does not fit its row is left in the door's carried word for the next line.
  std::string readTextLine(int length, std::string_view typed, bool flowsOn);
  void drawBanner();
  // A notice in light red on a line of its own ("No Records.", "You've
  // Already Rated this Album."), then the pause.
  void notice(std::string_view text);
  // Runs a change of the data files. One that the files refuse to take is
  // told to the caller (readOnlyText), who goes on; false then.
  bool changeData(const std::function<void()>& change);

  // Record viewer and record menu.
  void browseRecords();
  // pageOneLineEnds: page 1 ends each field with a line end, as it does
  // unless it follows the record's own page 2 (an ANSI caller's; a caller
  // without ANSI gets every field on a line of its own, with its label).
  void showRecord(bool pageOneLineEnds = true);
  // Searches.
  void searchRecords(SearchKind kind);
  // Ratings.
  void rateRecord();
  // Comments. enterComment returns false when the comment was abandoned: the
  // record menu is left for the main menu (music.dat closed).
  bool enterComment();
  void readComments();
  // The record on screen as read, for the storage that finds it again.
  ShownRecord shownRecord() const;
  const MusicRecord& record() const { return record_; }
  std::int32_t recordNumber() const { return recordNumber_; }
  // music.dat stays open while the caller is in a record menu.
  bool inRecordMenu() const { return musicFile_.has_value(); }
  // A record menu's start outside the viewer and the searches: music.dat
  // opened afresh and record number read from it.
  void openRecord(std::int32_t number);
  // Add listing, download, trivia.
  void addListing();
  void downloadRecord();
  void playTrivia();

  // One key of the record menu under a shown record, for the viewer (with
  // paging) and the searches (without). False when the menu is left for the
  // main menu: Q, or an abandoned comment; music.dat is closed then.
  bool recordMenu(bool paging);
  // The end of a walk through the records: music.dat closed, "End of Records.".
  void endOfRecords();

  Door& door() { return door_; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }

 private:
  // music.dat opened for a record menu; the number of records it holds.
  std::int32_t openMusicFile();
  // The record turned to in the open music.dat.
  void turnTo(std::int32_t number);
  void leaveRecordMenu() { musicFile_.reset(); }

  Door& door_;
  std::filesystem::path dataFolder_;
  MonotonicClock& clock_;
  MusicRecord record_;
  // 32 bits: a database may hold more records than a 16-bit number counts.
  std::int32_t recordNumber_ = 0;
  std::optional<MusicFile> musicFile_;
};

// The sysop's record-deletion mode on the local terminal; returns the exit status.
int deleteRecordMode(const std::filesystem::path& dataFolder, std::FILE* input, std::FILE* output);

}  // namespace vinylorn
