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

// The title block, the disclaimer and the brief screen, each with its pause.
void showOpening(App& app) {
  Door& door = app.door();
  door.ClearScreen(0);
  const std::string rule(79, '=');
  const std::pair<std::string, int> titleBlock[] = {
      {rule, 8},
      {std::string(doorTitleText) + "version " + doorVersionText + " - the music database of this board", 9},
      {"Browse, search, rate and comment on records; add your own with A at the menu.", 9},
      {rule, 8},
  };
  // Style's newLine stays true here, so each entry ends its own row; the seven line ends that
  // follow set the block apart from the disclaimer.
  for (const auto& [line, colour] : titleBlock) app.printHere(line, {.foreground = colour});
  door.NewLines(3);
  door.NewLines(4);
  for (const char* line : disclaimer) app.printHere(line, {.foreground = 7});
  door.PressEnter();
  door.ClearScreen(0);
  door.DisplayFile(door.caller.ansiMode ? "brief.ans" : "brief.asc");
  door.PressEnter();
}

}  // namespace

void App::startApplication(std::string_view commandLine) {
  door_.nameDoor(doorTitleText, doorVersionText);
  door_.clearLocalScreen();
  door_.DoorStartUp(commandLine);
  door_.FlushInput(0);
  door_.DetectTerminal();
  door_.CheckScreenSize();
  door_.colourForAnsi();
  // Both checks only log: with either warning, or both, the door still opens.
  if (const std::optional<std::string> warning = unsafeFolderWarning(dataFolder_)) door_.LogWarning(*warning);
  if (const std::optional<std::string> warning = readOnlyDataWarning(dataFolder_)) door_.LogWarning(*warning);

  // From here an unexpected failure unwinds to main, which reports it.
  showOpening(*this);
  // Control never comes back from the menu, which is what lets startApplication be [[noreturn]] as
  // well.
  showMainMenu();
}

void App::showMainMenu() {
  // The loop has no break: a screen that returns leads to a fresh menu, and the ways out are
  // quitToBoard and an exception.
  for (;;) {
    // Set again on each pass, because addListing and playTrivia put their own activity in its
    // place and return without restoring this one.
    door_.setActivity("main menu");
    door_.ClearScreen(0);
    door_.DisplayFile(door_.caller.ansiMode ? "1.ans" : "1.asc");
    // Printed after the menu file so that it lands on the finished screen; without a new line the
    // reply is typed right behind it.
    printAt(menuPrompt, layout::callerRows, 4, {.foreground = 7, .newLine = false});
    // A reply that matches no key below, such as an empty one or the "-1" of a timeout, runs no
    // branch and the menu is drawn again.
    const std::string reply = readReply(1);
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
      // Does not return, so nothing after it in the loop runs.
      quitToBoard();
    }
  }
}

void App::quitToBoard() {
  door_.ClearScreen(0);
  // Must stay the last call: quitToBoard is declared [[noreturn]] and relies on DoorExit not
  // coming back.
  door_.DoorExit("Y");
}

}  // namespace vinylorn
