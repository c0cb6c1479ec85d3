// The four operations every application screen prints and reads through.
#include <string>

#include "app/app.h"

namespace vinylorn {

namespace {

constexpr std::int32_t replyTimeOutSeconds = 180;
constexpr int echoForeground = 14;
constexpr int echoBackground = 1;

}  // namespace

void App::printAt() {
  const AppScreen& s = appScreen;
  door_.PrintText(s.text, s.foreground, s.background, 0, 0, s.row, s.column, s.newLine ? 1 : 0, 0, 0, 1);
}

void App::printHere() {
  AppScreen& s = appScreen;
  door_.PrintText(s.text, s.foreground, s.background, 0, 0, 0, 0, s.newLine ? 1 : 0, 0, 0, 1);
  s.background = 0;
  s.newLine = true;
}

void App::readReply() {
  door_.LineInput(appScreen.replyLength, replyTimeOutSeconds, echoForeground, echoBackground, 1, "", 0, 0, 0, 0,
                  1);
}

void App::drawBanner() {
  if (!door_.caller.ansiMode) return;
  constexpr std::size_t width = 80;
  const std::pair<char, int> bands[] = {{'\xDC', 8}, {'\xDB', 7}, {'\xDF', 8}};
  for (const auto& [block, colour] : bands) {
    appScreen.text = std::string(width, block);
    appScreen.foreground = colour;
    appScreen.newLine = true;
    printHere();
  }
}

}  // namespace vinylorn
