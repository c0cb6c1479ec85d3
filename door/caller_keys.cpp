#include "door/caller_keys.h"

namespace vinylorn {

namespace {

constexpr int escape = 27;
constexpr int del = 127;
constexpr int backspace = 8;
constexpr std::int32_t secondsPerDay = 86400;
// The bytes of one sequence arrive together; a byte that follows an
// unfinished one this much later was typed by hand and is a key of its own.
constexpr std::int32_t sequenceGapSeconds = 2;

bool parameterOrIntermediate(int byte) { return byte >= 0x20 && byte <= 0x3F; }
bool finalByte(int byte) { return byte >= 0x40 && byte <= 0x7E; }

}  // namespace

int CallerKeys::take(int byte, std::int32_t second) {
  std::int32_t gap = second - lastSecond_;
  if (gap < 0) gap += secondsPerDay;
  lastSecond_ = second;
  if (gap >= sequenceGapSeconds) state_ = State::Text;
  positionReported_ = false;

  switch (state_) {
    case State::Text: return text(byte);
    case State::Escape: return afterEscape(byte);
    case State::CsiStart: return inCsi(byte, true);
    case State::Csi: return inCsi(byte, false);
    case State::LinuxFunction: return lastByte(byte);
    case State::Ss3: return inSs3(byte);
  }
  return 0;
}

int CallerKeys::text(int byte) {
  state_ = State::Text;
  if (byte == escape) {
    state_ = State::Escape;
    return 0;
  }
  return byte == del ? backspace : byte;
}

// ESC followed by anything but [ or O (Alt with a key, a second ESC) was a
// lone ESC: the byte is read as itself.
int CallerKeys::afterEscape(int byte) {
  if (byte == '[') {
    state_ = State::CsiStart;
    return 0;
  }
  if (byte == 'O') {
    state_ = State::Ss3;
    return 0;
  }
  return text(byte);
}

// A byte that cannot be part of the sequence (a control, DEL, a letter above
// 127) ends it and is read as itself, so Enter or Backspace is never lost.
int CallerKeys::inCsi(int byte, bool first) {
  if (first && byte == '[') {
    state_ = State::LinuxFunction;
    return 0;
  }
  if (parameterOrIntermediate(byte)) {
    state_ = State::Csi;
    return 0;
  }
  positionReported_ = byte == 'R' && !first;
  return lastByte(byte);
}

int CallerKeys::lastByte(int byte) {
  if (!finalByte(byte)) return text(byte);
  state_ = State::Text;
  return 0;
}

// ESC O x, and the older ESC O 2 P with a modifier.
int CallerKeys::inSs3(int byte) {
  if (byte >= '0' && byte <= '9') return 0;
  return lastByte(byte);
}

}  // namespace vinylorn
