// The line input's state: the text of the entry (while it is typed, then
// the reply), whether the next entry keeps its line open, and whether the
// last reply ran out of time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vinylorn {

// How LineInput reads a reply. The zero values read a line as long as the
// entry may grow, without a time-out, a prompt or an echo.
struct InputOptions {
  int maximumLength = 0;     // 0: no limit of its own
  std::int32_t timeOut = 0;  // seconds until the reply is "-1"; 0: none
  int echoForeground = 0;
  int echoBackground = 0;
  bool endAtMaximum = false;     // the reply ends by itself at its maximum length
  std::string_view prompt = {};  // colour-code text, shown first
  int promptForeground = 0;
  int promptBackground = 0;
  int promptRow = 0;  // 0: at the tracked cursor
  int promptColumn = 0;
  bool echo = false;
  // The entry starts with typed, shown after the prompt as if typed.
  std::string_view typed = {};
  // Text of a running paragraph: the entry ends like Enter when its row is
  // full, the word being typed then taken off the row and kept as the next
  // line's start (LineEntry::carriedWord). A row without a word before the
  // one being typed wraps as usual.
  bool flowsOn = false;
};

class LineEntry {
 public:
  // The reply of the last LineInput: what was typed, "-1" when it timed out,
  // the escape character when a chat line was ended by ESC.
  const std::string& text() const { return text_; }
  std::string& text() { return text_; }

  // One-shot: the next entry ends without a line end, then the flag is gone.
  void keepOpen() { keepOpen_ = true; }
  bool keepsOpen() const { return keepOpen_; }
  bool takeKeepOpen() { return std::exchange(keepOpen_, false); }

  // The word a flowing entry carried over its full row; empty otherwise.
  const std::string& carriedWord() const { return carriedWord_; }
  std::string& carriedWord() { return carriedWord_; }

  // A reply that timed out was no key: the next entry keeps the idle count.
  bool lastTimedOut() const { return lastTimedOut_; }
  void endedByTimeOut(bool timedOut) { lastTimedOut_ = timedOut; }

 private:
  std::string text_;
  bool keepOpen_ = false;
  std::string carriedWord_;
  bool lastTimedOut_ = false;
};

}  // namespace vinylorn
