// Record-menu keys C and *: a comment entered and saved, and the comments
// on the record read one by one.
#include "records/comments.h"
#include "app/app.h"
#include "core/numbers.h"
#include "core/text.h"
#include "door/screen_layout.h"

namespace vinylorn {

namespace {

constexpr int commentLineLength = 79;

const char* refusalFor(CommentOutcome outcome) {
  return outcome == CommentOutcome::AlreadyCommented ? "You've Already Commented on this Album." : albumGoneText;
}

// The comment's lines as typed, up to a blank one. A word that does not fit
// its line's row starts the next line; the last line holds what it holds.
CommentRecord typeComment(App& app) {
  app.door().ClearScreen(0);
  app.printHere("Enter Comments.5 Lines Maximum.79 Characters Per Line.Enter On Blank Line Quits.", {.foreground = 14});
  app.printHere(std::string(layout::columns, '-'), {.foreground = 8});
  CommentRecord comment;
  std::string carried;
  for (std::size_t j = 0; j < comment.lines.size(); ++j) {
    app.printHere(numberText(static_cast<long long>(j + 1)) + ":", {.foreground = 5, .newLine = false});
    const std::string line = app.readTextLine(commentLineLength, carried, j + 1 < comment.lines.size());
    carried = app.door().input().carriedWord();
    if (line.empty()) break;
    comment.lines[j] = replaceControlCharacters(line);
  }
  return comment;
}

// Who wrote it for which album, without the fields' fill blanks; when the
// whole does not fit the 80 columns the album goes on the next row.
void showCommentHeading(App& app, std::string_view author, std::string_view title) {
  const std::string byWhom = "}\xFA\xFE} Comments by " +
                             replaceControlCharacters(trimRight(fixedField(author, comments::authorNameWidth)), '?');
  const std::string forWhich =
      " for the Album " + replaceControlCharacters(trimRight(fixedField(title, music::titleWidth)));
  const std::size_t visible = byWhom.size() - 2 + forWhich.size();  // the two colour markers show nothing
  if (visible <= layout::columns) return app.printHere(byWhom + forWhich, {.foreground = 9});
  app.printHere(byWhom, {.foreground = 9});
  app.printHere("  " + forWhich, {.foreground = 9});
}

}  // namespace

bool App::enterComment() {
  const std::string& callerName = door_.caller.callerName;
  CommentOutcome allowed = CommentOutcome::Stored;
  if (!changeData([&] { allowed = checkComment(dataFolder_, shownRecord(), callerName); })) return true;
  if (allowed != CommentOutcome::Stored) {
    notice(refusalFor(allowed));
    return true;
  }

  CommentRecord comment = typeComment(*this);
  door_.NewLines(1);
  printHere(" [^S^]ave message or [^A^]bort : ", {.foreground = 3, .newLine = false});
  if (upperCase(readReply(1)) != "S") {
    leaveRecordMenu();
    return false;
  }

  comment.authorName = upperCase(callerName);
  // The same caller may have saved a comment on this album from another node
  // meanwhile, or the sysop deleted it.
  CommentOutcome stored = CommentOutcome::Stored;
  if (!changeData([&] { stored = storeComment(dataFolder_, shownRecord(), comment); })) return true;
  if (stored != CommentOutcome::Stored) notice(refusalFor(stored));
  return true;
}

void App::readComments() {
  door_.ClearScreen(0);
  forEachCommentOn(dataFolder_, recordNumber_, [this](const CommentRecord& comment) {
    door_.ClearScreen(0);
    showCommentHeading(*this, comment.authorName, record_.title);
    door_.NewLines(2);
    for (const std::string& line : comment.lines)
      printHere(replaceControlCharacters(fixedField(line, comments::lineWidth)), {.foreground = 15});
    door_.NewLines(1);
    door_.PressEnter();
  });
  notice("End of Comments.");
}

}  // namespace vinylorn
