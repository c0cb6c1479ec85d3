#include "dropfiles/board_texts.h"

#include <array>

#include "core/cp437.h"
#include "core/text.h"

namespace vinylorn {
namespace {

using R = CallerRecord;

struct TextField {
  std::string R::*field;
  char replacement;
};

// "?" in names and codes, where a blank would split a name in two (the first
// name is the part before the first blank; names compare without trailing
// blanks) or read as "none"; a blank in descriptions.
constexpr std::array<TextField, 25> textFields{{
    {&R::callerName, '?'},
    {&R::firstName, '?'},
    {&R::lastName, '?'},
    {&R::alias, '?'},
    {&R::city, ' '},
    {&R::homePhone, '?'},
    {&R::dataPhone, '?'},
    {&R::birthDate, '?'},
    {&R::comment, ' '},
    {&R::logonTime, '?'},
    {&R::lastCallDate, '?'},
    {&R::lastCallTime, '?'},
    {&R::lastScanDate, '?'},
    {&R::expirationDate, '?'},
    {&R::connectSpeed, '?'},
    {&R::portSpeed, '?'},
    {&R::comPortText, '?'},
    {&R::graphicsText, '?'},
    {&R::expertMode, '?'},
    {&R::defaultProtocol, '?'},
    {&R::sysopNextFlag, '?'},
    {&R::nodeChatStatus, '?'},
    {&R::languageExt, '?'},
    {&R::conference, ' '},
    {&R::conferencesJoined, ' '},
}};

bool hasHighBytes(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 128) return true;
  return false;
}

// Today's boards write their users' names in UTF-8: a text that is
// well-formed UTF-8 beyond ASCII, every character of it in code page 437, is
// taken as those characters. Anything else is code page 437 already.
std::string inCodePage437(const std::string& text) {
  if (!hasHighBytes(text)) return text;
  return cp437::fromUtf8(text).value_or(text);
}

}  // namespace

void cleanBoardTexts(CallerRecord& caller) {
  for (const TextField& text : textFields) {
    std::string& value = caller.*text.field;
    std::string cleaned = replaceControlCharacters(inCodePage437(value), text.replacement);
    if (cleaned == value) continue;
    caller.boardTexts.push_back({text.field, value, cleaned});
    value = std::move(cleaned);
  }
}

CallerRecord withBoardTexts(const CallerRecord& caller) {
  CallerRecord board = caller;
  for (const BoardText& text : caller.boardTexts)
    if (board.*text.field == text.cleaned) board.*text.field = text.asWritten;
  return board;
}

}  // namespace vinylorn
