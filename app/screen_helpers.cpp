// The four operations every application screen prints and reads through.
#include <string>

#include "app/app.h"
#include "door/screen_layout.h"

namespace vinylorn {

namespace {

constexpr std::int32_t replyTimeOutSeconds = 180;
constexpr int echoForeground = 14;
constexpr int echoBackground = 1;

}  // namespace

void App::printAt() {
  const AppScreen& s = appScreen;
  door_.PrintText(s.text, {.foreground = s.foreground,
                           .background = s.background,
                           .row = s.row,
                           .column = s.column,
                           .newLine = s.newLine,
                           .colourCodes = true});
}

void App::printHere() {
  AppScreen& s = appScreen;
  door_.PrintText(s.text,
                  {.foreground = s.foreground, .background = s.background, .newLine = s.newLine, .colourCodes = true});
  s.background = 0;
  s.newLine = true;
}

void App::printHere(std::string_view text, int foreground, bool newLine) {
  appScreen.text = std::string(text);
  appScreen.foreground = foreground;
  appScreen.newLine = newLine;
  printHere();
}

void App::readReply() {
  door_.LineInput({.maximumLength = appScreen.replyLength,
                   .timeOut = replyTimeOutSeconds,
                   .echoForeground = echoForeground,
                   .echoBackground = echoBackground,
                   .endAtMaximum = true,
                   .echo = true});
}

void App::drawBanner() {
  if (!door_.caller.ansiMode) return;
  const std::pair<char, int> bands[] = {{'\xDC', 8}, {'\xDB', 7}, {'\xDF', 8}};
  for (const auto& [block, colour] : bands) printHere(std::string(layout::columns, block), colour);
}

}  // namespace vinylorn
