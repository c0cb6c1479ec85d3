// Record-menu key R: the caller rates the record on screen.
#include "app/app.h"
#include "core/text.h"
#include "records/ratings.h"

namespace vinylorn {

namespace {

struct ScreenLine {
  const char* text;
  int colour;
  int blankLinesAfter;
};

constexpr ScreenLine ratingScreen[] = {
    {"                   Pick a number from 1 - 5 to Rate this Album", 14, 1},
    {"   POOR         FAIR         AVERAGE        GOOD         EXCELLENT", 15, 0},
    {"    1            2              3             4               5", 7, 0},
    {"  <-:------------:--------------:-------------:---------------:--->", 8, 2},
};

}  // namespace

void App::rateRecord() {
  if (!recordVote(dataFolder_, door_.caller.callerName, currentRecordNumber)) {
    appScreen.text = "You've Already Rated this Album.";
    appScreen.foreground = 12;
    printHere();
    door_.PressEnter();
    return;
  }
  door_.ClearScreen(0);
  for (const ScreenLine& line : ratingScreen) {
    appScreen.text = line.text;
    appScreen.foreground = line.colour;
    printHere();
    door_.NewLines(line.blankLinesAfter);
  }
  appScreen.text = "Enter Rating : ";
  appScreen.foreground = 9;
  appScreen.newLine = false;
  printHere();
  appScreen.replyLength = 1;
  readReply();
  currentRecord = addRating(*musicFile, currentRecordNumber, ratingForReply(door_.inputText));
}

}  // namespace vinylorn
