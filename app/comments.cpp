// Record-menu keys C and *: a comment entered and saved, and the comments
// on the record read one by one.
#include "app/app.h"
#include "core/numbers.h"
#include "core/text.h"
#include "door/screen_layout.h"
#include "records/comments.h"

namespace vinylorn {

namespace {

constexpr int commentLineLength = 79;

const char* refusalFor(CommentOutcome outcome) {
  return outcome == CommentOutcome::AlreadyCommented ? "You've Already Commented on this Album." : albumGoneText;
}

}  // namespace

bool App::enterComment() {
  const std::string& callerName = door_.caller.callerName;
  const CommentOutcome allowed = checkComment(dataFolder_, shownRecord(), callerName);
  if (allowed != CommentOutcome::Stored) {
    refuse(refusalFor(allowed));
    return true;
  }

  door_.ClearScreen(0);
  appScreen.text = "Enter Comments.5 Lines Maximum.79 Characters Per Line.Enter On Blank Line Quits.";
  appScreen.foreground = 14;
  printHere();
  appScreen.text = std::string(layout::columns, '-');
  appScreen.foreground = 8;
  printHere();

  CommentRecord comment;
  for (std::size_t j = 0; j < comment.lines.size(); ++j) {
    appScreen.replyLength = commentLineLength;
    appScreen.text = numberText(static_cast<long long>(j + 1)) + ":";
    appScreen.foreground = 5;
    appScreen.newLine = false;
    printHere();
    readReply();
    if (door_.input().text().empty()) break;
    comment.lines[j] = replaceControlCharacters(door_.input().text());
  }

  door_.NewLines(1);
  appScreen.text = " [^S^]ave message or [^A^]bort : ";
  appScreen.foreground = 3;
  appScreen.newLine = false;
  printHere();
  appScreen.replyLength = 1;
  readReply();
  if (upperCase(door_.input().text()) != "S") {
    musicFile.reset();
    return false;
  }

  comment.authorName = upperCase(callerName);
  // The same caller may have saved a comment on this album from another node
  // meanwhile, or the sysop deleted it.
  const CommentOutcome stored = storeComment(dataFolder_, shownRecord(), comment);
  if (stored != CommentOutcome::Stored) refuse(refusalFor(stored));
  return true;
}

void App::readComments() {
  door_.ClearScreen(0);
  forEachCommentOn(dataFolder_, currentRecordNumber, [this](const CommentRecord& comment) {
    door_.ClearScreen(0);
    appScreen.text = "}\xFA\xFE} Comments by " +
                     replaceControlCharacters(fixedField(comment.authorName, comments::authorNameWidth), '?') +
                     " for the Album " + replaceControlCharacters(fixedField(currentRecord.title, music::titleWidth));
    appScreen.foreground = 9;
    appScreen.background = 0;
    printHere();
    door_.NewLines(2);
    appScreen.foreground = 15;
    for (const std::string& line : comment.lines) {
      appScreen.text = replaceControlCharacters(fixedField(line, comments::lineWidth));
      printHere();
    }
    door_.NewLines(1);
    door_.PressEnter();
  });
  appScreen.text = "End of Comments.";
  appScreen.foreground = 12;
  printHere();
  door_.PressEnter();
}

}  // namespace vinylorn
