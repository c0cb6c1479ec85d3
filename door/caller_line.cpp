#include "door/caller_line.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vinylorn {

namespace {

// How long a terminal's answer to the cursor request may follow a key that
// was typed before the terminal took the request.
constexpr int answerSeconds = 2;

constexpr std::pair<int, int> plainSize{80, 24};
constexpr std::pair<int, int> ctermSize{80, 25};
// No terminal has a thousand rows or columns: a client that says so is wrong.
constexpr int believableLimit = 999;

bool believable(std::pair<int, int> size) {
  return size.first >= 1 && size.second >= 1 && size.first <= believableLimit && size.second <= believableLimit;
}

}  // namespace

void CallerLine::use(std::unique_ptr<Port> port, bool utf8) {
  port_ = std::move(port);
  keys_.readUtf8(!utf8);
  // A caller who holds output back must not hold the call past its limits;
  // WatchCall ends it at the next safe point.
  if (port_) port_->setStallWatch([this] { return watch_.callLimitReached(); });
}

// Every byte the caller sends is activity, the bytes of a cursor key too.
int CallerLine::readKey() {
  if (!keysAhead_.empty()) {
    const int key = keysAhead_.front();
    keysAhead_.pop_front();
    return key;
  }
  const int byte = port_->readChar();
  if (byte == 0) return 0;
  watch_.noteActivity(watch_.SecondsOfDay());
  return confirmScreen(keys_.take(byte, watch_.lastActivity()));
}

void CallerLine::purgeInput() {
  if (!port_) return;
  port_->purgeInput();
  keys_.reset();
  keysAhead_.clear();
}

void CallerLine::send(std::string_view text) {
  if (caller_.localMode || !port_ || text.empty()) return;
  port_->sendText(text);
}

void CallerLine::flush() {
  if (port_) port_->flush();
}

void CallerLine::confirmScreenAfterTransfer() {
  if (caller_.ansiMode) screenConfirmation_ = ScreenConfirmation::Due;
}

void CallerLine::askScreenConfirmation() {
  if (screenConfirmation_ != ScreenConfirmation::Due) return;
  screenConfirmation_ = ScreenConfirmation::Asked;
  send("\x1b[6n");
}

int CallerLine::confirmScreen(int key) {
  if (screenConfirmation_ != ScreenConfirmation::Asked) return key;
  if (keys_.positionReported()) {
    screenConfirmation_ = ScreenConfirmation::None;
    return 0;
  }
  if (key == 0) return 0;
  screenConfirmation_ = ScreenConfirmation::None;
  if (answerFollows()) return key;
  keysAhead_.clear();
  door_.repaintCallersView();
  return 0;
}

// Keys that come meanwhile wait in keysAhead_ for readKey.
bool CallerLine::answerFollows() {
  const std::int32_t start = watch_.SecondsOfDay();
  while (watch_.secondsSince(start) < answerSeconds) {
    while (port_->dataWaiting()) {
      const int byte = port_->readChar();
      watch_.noteActivity(watch_.SecondsOfDay());
      const int key = keys_.take(byte, watch_.lastActivity());
      if (keys_.positionReported()) return true;
      if (key != 0) keysAhead_.push_back(key);
    }
    door_.checkCarrier();
    const std::array<int, 3> inputs{port_->pollDescriptor(), -1, -1};
    clock_.waitForInput(inputs, 1);
  }
  return false;
}

std::pair<int, int> CallerLine::screenSize(const CallerTerminal& answered) const {
  if (port_) {
    const std::optional<std::pair<int, int>> reported = port_->windowSize();
    if (reported && believable(*reported)) return *reported;
  }
  const std::pair<int, int> size{answered.columns, answered.rows};
  if (believable(size)) return size;
  return answered.cterm ? ctermSize : plainSize;
}

}  // namespace vinylorn
