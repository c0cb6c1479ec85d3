#include "door/caller_keys.h"

#include <optional>

#include "core/cp437.h"
#include "core/utf8.h"
#include "platform/port.h"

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
  if (gap >= sequenceGapSeconds) reset();
  positionReported_ = false;

  switch (state_) {
    case State::Text:
      return text(byte);
    case State::Escape:
      return afterEscape(byte);
    case State::CsiStart:
      return inCsi(byte, true);
    case State::Csi:
      return inCsi(byte, false);
    case State::LinuxFunction:
      return lastByte(byte);
    case State::Ss3:
      return inSs3(byte);
    case State::Utf8:
      return inUtf8(byte);
  }
  return 0;
}

int CallerKeys::text(int byte) {
  state_ = State::Text;
  if (byte == escape) {
    state_ = State::Escape;
    return 0;
  }
  if (readUtf8_ && byte > 127 && byte < 256) {
    state_ = State::Utf8;
    return inUtf8(byte);
  }
  return byte == del ? backspace : byte;
}

// A byte that cannot go on the character started makes that part no key and
// is read afresh, so an ASCII key after a cut-off character is not lost.
int CallerKeys::inUtf8(int byte) {
  utf8_ += static_cast<char>(byte);
  const utf8::Decoded decoded = utf8::decodeFirst(utf8_);
  if (decoded.kind == utf8::Decoded::Kind::Incomplete) return 0;
  const std::string rest = utf8_.substr(decoded.length);
  utf8_.clear();
  state_ = State::Text;
  if (decoded.kind == utf8::Decoded::Kind::Character) {
    const std::optional<unsigned char> letter = cp437::printableFromUnicode(decoded.codePoint);
    return letter ? *letter : keyWithoutCp437Form;
  }
  return rest.empty() ? 0 : text(static_cast<unsigned char>(rest.front()));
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
