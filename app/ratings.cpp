// Record-menu key R: the caller rates the record on screen.
#include "records/ratings.h"
#include "app/app.h"
#include "core/text.h"

namespace vinylorn {

namespace {

// One row of the rating screen; blankLinesAfter counts the extra line ends after the row's own, so
// 0 puts the next row directly below.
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
  constexpr const char* alreadyRated = "You've Already Rated this Album.";
  const std::string& callerName = door_.caller.callerName;
  VoteOutcome allowed = VoteOutcome::Stored;
  // A false here means the caller has already read the read-only notice, so nothing more is said.
  if (!changeData([&] { allowed = checkVote(dataFolder_, shownRecord(), callerName); })) return;
  // From checkVote, Stored means only that a vote would be accepted; nothing is written yet.
  // Asking first spares a refused caller the rating screen.
  if (allowed != VoteOutcome::Stored)
    return notice(allowed == VoteOutcome::AlreadyRated ? alreadyRated : albumGoneText);
  door_.ClearScreen(0);
  for (const ScreenLine& line : ratingScreen) {
    printHere(line.text, {.foreground = line.colour});
    door_.NewLines(line.blankLinesAfter);
  }
  printHere("Enter Rating : ", {.foreground = 9, .newLine = false});
  const std::string rating = readReply(1);
  // Stored only now, with the rating: a caller who hangs up here leaves no vote.
  Vote vote;
  // storeVote gives its own outcome, which may differ from the earlier check if the data changed
  // while the caller was choosing.
  if (!changeData([&] { vote = storeVote(dataFolder_, shownRecord(), callerName, ratingForReply(rating)); })) return;
  // On success record_ takes the record that came back with the vote, so the record menu goes on
  // with it without another read.
  if (vote.outcome == VoteOutcome::Stored)
    record_ = vote.record;
  else
    notice(vote.outcome == VoteOutcome::AlreadyRated ? alreadyRated : albumGoneText);
}

}  // namespace vinylorn
