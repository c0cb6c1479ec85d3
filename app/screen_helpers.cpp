// The operations every application screen prints and reads through.
#include <string>

#include "app/app.h"
#include "door/screen_layout.h"

namespace vinylorn {

namespace {

// Both input methods below pass this same limit, so a one-key menu reply and a long text line get
// equal time: 180 seconds, or three minutes.
constexpr std::int32_t replyTimeOutSeconds = 180;
constexpr int echoForeground = 14;
constexpr int echoBackground = 1;
constexpr int lightRed = 12;

}  // namespace

void App::printAt(std::string_view text, int row, int column, Style style) {
  door_.PrintText(text, {.foreground = style.foreground,
                         .background = style.background,
                         .row = row,
                         .column = column,
                         .newLine = style.newLine,
                         .colourCodes = true});
}

// No row or column is passed on, unlike in printAt, so the text continues from wherever the
// previous output ended.
void App::printHere(std::string_view text, Style style) {
  door_.PrintText(
      text,
      {.foreground = style.foreground, .background = style.background, .newLine = style.newLine, .colourCodes = true});
}

// Input ends by itself once length characters are in, so readReply(1) answers a menu on a single
// key without Enter. Letter case is left as typed; callers that compare keys convert it first.
std::string App::readReply(int length) {
  door_.LineInput({.maximumLength = length,
                   .timeOut = replyTimeOutSeconds,
                   .echoForeground = echoForeground,
                   .echoBackground = echoBackground,
                   .endAtMaximum = true,
                   .echo = true});
  return door_.input().text();
}

// Works as readReply does, but also hands the door the text in typed and the flowsOn choice. The
// view must stay valid until the call returns.
std::string App::readTextLine(int length, std::string_view typed, bool flowsOn) {
  door_.LineInput({.maximumLength = length,
                   .timeOut = replyTimeOutSeconds,
                   .echoForeground = echoForeground,
                   .echoBackground = echoBackground,
                   .endAtMaximum = true,
                   .echo = true,
                   .typed = typed,
                   .flowsOn = flowsOn});
  return door_.input().text();
}

void App::drawBanner() {
  if (!door_.caller.ansiMode) return;
  // In code page 437 these are the lower half, full and upper half blocks, giving a light grey bar
  // with darker, half-height edges.
  const std::pair<char, int> bands[] = {{'\xDC', 8}, {'\xDB', 7}, {'\xDF', 8}};
  for (const auto& [block, colour] : bands) printHere(std::string(layout::columns, block), {.foreground = colour});
}

void App::notice(std::string_view text) {
  printHere(text, {.foreground = lightRed});
  door_.PressEnter();
}

}  // namespace vinylorn
