// From the door's start-up to the main menu, the menu loop and the way out.
#include <optional>
#include <string>

#include "app/app.h"
#include "core/text.h"
#include "door/screen_layout.h"
#include "records/data_locks.h"

namespace vinylorn {

namespace {

constexpr const char* disclaimer[] = {
    "^*^The Artists, Songs and Names listed in this database are copyrighted and ",
    " Trademarked by their respective Label, group or individual.  This database ",
    " gives no guarantee as to the completeness and accuracy of each listing.  Data",
    " was compiled from cassettes, albums, singles, CD's, magazines, books and",
    " PD files.",
};

constexpr const char* menuPrompt = "}\xFE} ~Other Commands -~ [^Q^]uit to BBS or [^A^]dd to Database : ";

}  // namespace

void App::startApplication(std::string_view commandLine) {
  door_.caller.doorTitle = doorTitleText;
  door_.caller.doorVersion = doorVersionText;
  door_.screen().clearWindow();
  door_.DoorStartUp(commandLine);
  door_.FlushInput(0);
  door_.DetectTerminal();
  door_.CheckScreenSize();
  if (door_.caller.ansiMode) door_.caller.colourMode = true;
  if (const std::optional<std::string> warning = unsafeFolderWarning(dataFolder_)) door_.LogWarning(*warning);

  // From here an unexpected failure unwinds to main, which reports it.
  appScreen.newLine = true;
  door_.ClearScreen(0);
  const std::string rule(79, '=');
  const std::pair<std::string, int> titleBlock[] = {
      {rule, 8},
      {std::string(doorTitleText) + "version " + doorVersionText + " - the music database of this board", 9},
      {"Browse, search, rate and comment on records; add your own with A at the menu.", 9},
      {rule, 8},
  };
  for (const auto& [line, colour] : titleBlock) {
    appScreen.text = line;
    appScreen.foreground = colour;
    printHere();
  }
  door_.NewLines(3);
  door_.NewLines(4);
  appScreen.foreground = 7;
  for (const char* line : disclaimer) {
    appScreen.text = line;
    printHere();
  }
  door_.PressEnter();
  door_.ClearScreen(0);
  door_.DisplayFile(door_.caller.ansiMode ? "brief.ans" : "brief.asc");
  door_.PressEnter();
  showMainMenu();
}

void App::showMainMenu() {
  for (;;) {
    door_.setActivity("main menu");
    door_.ClearScreen(0);
    door_.DisplayFile(door_.caller.ansiMode ? "1.ans" : "1.asc");
    appScreen.text = menuPrompt;
    appScreen.row = layout::callerRows;
    appScreen.column = 4;
    appScreen.foreground = 7;
    appScreen.background = 0;
    appScreen.newLine = false;
    printAt();
    appScreen.newLine = true;
    appScreen.replyLength = 1;
    readReply();

    const std::string reply = door_.input().text();
    if (reply == "1") {
      browseRecords();
    } else if (reply == "2") {
      searchRecords(SearchKind::Album);
    } else if (reply == "3") {
      searchRecords(SearchKind::Artist);
    } else if (reply == "4") {
      searchRecords(SearchKind::Song);
    } else if (reply == "5") {
      searchRecords(SearchKind::Year);
    } else if (reply == "6") {
      searchRecords(SearchKind::Genre);
    } else if (reply == "7") {
      playTrivia();
    } else if (upperCase(reply) == "A") {
      addListing();
    } else if (upperCase(reply) == "Q") {
      quitToBoard();
    }
  }
}

void App::quitToBoard() {
  door_.ClearScreen(0);
  door_.DoorExit("Y");
}

}  // namespace vinylorn
