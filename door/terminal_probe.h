// What a caller's terminal says about itself when the door asks. The door
// asks for the device attributes, then for the cursor position after
// moving the cursor as far down and right as it goes: every ANSI terminal
// answers the position, which is then the terminal's size, and answers in
// the order asked, so the position's answer closes the probe. CTerm
// (SyncTERM and its kin) names itself in its attributes' answer.
#pragma once

#include <string>
#include <string_view>

namespace vinylorn {

class TerminalProbe {
 public:
  // The bytes that ask, after the escape character.
  static std::string request(std::string_view escapeChar);

  // The caller's bytes, one at a time, as they arrive.
  void take(char byte);

  bool answered() const { return answered_; }  // any answer at all: ANSI
  bool closed() const { return rows_ > 0; }    // the position was reported
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  bool cterm() const { return cterm_; }

 private:
  void endSequence(char final);

  bool answered_ = false;
  bool cterm_ = false;
  int rows_ = 0;
  int columns_ = 0;
  enum class State { Text, Escape, Parameters } state_ = State::Text;
  std::string parameters_;
};

}  // namespace vinylorn
