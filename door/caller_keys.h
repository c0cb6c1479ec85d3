// The caller's bytes as keys at the prompts. Terminals send cursor and
// function keys as sequences (ESC [ parameters final, ESC O x, the Linux
// console's ESC [ [ x); none of them means anything at a prompt, so each is
// taken whole and none of its bytes is typed. DEL, which telnet, PuTTY and
// xterm send for Backspace, is Backspace. A lone ESC is dropped at once, as
// every control code is; it only decides how the bytes right after it read.
//
// Bytes above 127 from a terminal are UTF-8 more often than code page 437
// today (a UTF-8 terminal behind a board that passes keys on untranslated):
// a well-formed character of a code page 437 letter or sign is that letter,
// one without a code page 437 form is keyWithoutCp437Form, and any other
// byte above 127 makes no key. A connection that has decoded UTF-8 itself
// hands over code page 437 letters, which pass as they are.
#pragma once

#include <cstdint>
#include <string>

namespace vinylorn {

class CallerKeys {
 public:
  // The key a received byte makes: the byte itself, Backspace (8) for DEL,
  // or 0 while it belongs to a sequence. second: SecondsOfDay at its arrival.
  int take(int byte, std::int32_t second);
  // Forgets a sequence in progress (its rest was purged).
  void reset() {
    state_ = State::Text;
    utf8_.clear();
  }
  // Off: the bytes above 127 are letters already decoded by the connection.
  void readUtf8(bool on) { readUtf8_ = on; }
  // True when the byte last taken ended a cursor-position report (ESC [
  // row ; column R), a terminal's answer rather than a key.
  bool positionReported() const { return positionReported_; }

 private:
  enum class State { Text, Escape, CsiStart, Csi, LinuxFunction, Ss3, Utf8 };

  int text(int byte);
  int inUtf8(int byte);
  int afterEscape(int byte);
  int inCsi(int byte, bool first);
  int lastByte(int byte);
  int inSs3(int byte);

  State state_ = State::Text;
  bool positionReported_ = false;
  std::int32_t lastSecond_ = 0;
  bool readUtf8_ = false;
  std::string utf8_;  // the bytes of a UTF-8 character so far
};

}  // namespace vinylorn
