#include <algorithm>
#include <array>
#include <cstdlib>

#include "door/door.h"
#include "door/screen_layout.h"

namespace vinylorn {

namespace {

constexpr std::size_t maximumWrappedLines = 20;
// An entry without a length limit holds at most the wrapped lines and one
// line more, so a caller who never presses Enter cannot fill memory.
constexpr std::size_t longestEntry = (maximumWrappedLines + 1) * layout::columns;
constexpr int backspace = 8;
constexpr int enter = 13;

// The entry being typed: line() holds the line after the last wrap, the
// wrapped lines are kept here until the entry ends.
class Entry {
 public:
  Entry(Door& door, LineEntry& input, const InputOptions& options, int startColumn)
      : door_(door), input_(input), options_(options), startColumn_(startColumn) {}

  // One character from either side; true when it ends the entry normally.
  // upperHalf: codes 128-255 are letters and signs the caller typed (a UTF-8
  // caller's, decoded); from elsewhere they are refused.
  bool take(int code, bool upperHalf) {
    if (code == backspace) {
      eraseLast();
      return false;
    }
    if (code == enter) return true;
    if (code == keyWithoutCp437Form) {
      refuse();
      return false;
    }
    if (code < 32 || code > (upperHalf ? 255 : 127)) return false;
    if (full()) {
      refuse();
      return false;
    }
    const char character = static_cast<char>(code);
    if (echoing())
      door_.PrintText(std::string_view(&character, 1),
                      {.foreground = options_.echoForeground, .background = options_.echoBackground});
    line() += character;
    if (echoing() && output().cursorColumn() >= layout::columns) wrapPartialWord();
    return options_.maximumLength > 0 && options_.endAtMaximum &&
           held() >= static_cast<std::size_t>(options_.maximumLength);
  }

  // The whole entry, wrapped lines first.
  std::string joined() const {
    std::string text;
    for (const std::string& wrapped : wrapped_) text += wrapped;
    return text + line();
  }

 private:
  bool echoing() const { return options_.echo; }
  const CallerOutput& output() const { return door_.output(); }
  // The line after the last wrap; the entry's text in the line input's state.
  std::string& line() { return input_.text(); }
  const std::string& line() const { return input_.text(); }
  void refuse() { door_.PrintText("", {.foreground = 15, .beep = true}); }
  std::size_t held() const { return wrappedLength_ + line().size(); }

  bool full() const {
    if (options_.maximumLength > 0 && !options_.endAtMaximum &&
        held() >= static_cast<std::size_t>(options_.maximumLength))
      return true;
    // No room for another wrapped line, or no room at all.
    return held() >= longestEntry ||
           (wrapped_.size() >= maximumWrappedLines && output().cursorColumn() >= layout::columns);
  }

  void wrapPartialWord() {
    std::string& entry = line();
    const std::size_t blank = entry.rfind(' ');
    if (blank == std::string::npos || wrapped_.size() >= maximumWrappedLines) return;
    std::string partial = entry.substr(blank + 1);
    wrapped_.push_back(entry.substr(0, blank + 1));
    wrappedLength_ += blank + 1;
    door_.placeCursor(output().cursorRow(), output().cursorColumn() - static_cast<int>(partial.size()));
    door_.PrintText(std::string(partial.size(), ' '),
                    {.foreground = options_.echoForeground, .background = options_.echoBackground, .newLine = true});
    door_.PrintText(partial, {.foreground = options_.echoForeground, .background = options_.echoBackground});
    entry = std::move(partial);
  }

  void eraseLast() {
    LocalScreen& screen = door_.screen();
    if (!line().empty()) {
      int row = output().cursorRow();
      int column = output().cursorColumn();
      if (column > 1) {
        --column;
      } else if (row > 1) {
        --row;
        column = layout::columns;
      }
      const bool moved = row != output().cursorRow() || column != output().cursorColumn();
      if (door_.caller.localDisplay && moved)
        screen.putCell(row, column, ' ', screen.attribute());
      door_.sendToCaller("\b \b");
      line().pop_back();
      door_.placeCursor(row, column);
      if (door_.caller.localDisplay) {
        screen.setCursor(row, column);
        door_.refreshConsole(false);
      }
    }
    if (line().empty() && !wrapped_.empty()) {
      line() = std::move(wrapped_.back());
      wrapped_.pop_back();
      wrappedLength_ -= line().size();
      door_.placeCursor(output().cursorRow() - 1,
                        static_cast<int>(line().size()) + (wrapped_.empty() ? startColumn_ : 1));
      door_.PrintText("", {.foreground = 15, .row = output().cursorRow(), .column = output().cursorColumn()});
    }
  }

  Door& door_;
  LineEntry& input_;
  const InputOptions& options_;
  int startColumn_;
  std::vector<std::string> wrapped_;
  std::size_t wrappedLength_ = 0;
};

}  // namespace

void Door::LineInput(const InputOptions& options) {
  screen().setCursorVisible(true);
  input_.text().clear();
  const std::int32_t start = SecondsOfDay();
  // A reply that timed out was no key: the idle time runs on into this one.
  if (!input_.lastTimedOut()) noteActivity(start);
  input_.endedByTimeOut(false);
  PrintText(options.prompt, {.foreground = options.promptForeground,
                             .background = options.promptBackground,
                             .row = options.promptRow,
                             .column = options.promptColumn,
                             .colourCodes = true});
  // The first line of the entry begins where the prompt ended.
  Entry entry(*this, input_, options, output_.cursorColumn());
  const long long timeOutSeconds = std::llabs(static_cast<long long>(options.timeOut));
  bool statusDrawn = false;

  auto endNormally = [&] {
    if (!input_.takeKeepOpen()) NewLines(1);
    input_.text() = entry.joined();
  };

  for (;;) {
    WatchCall();
    // Once in each second that is a whole half minute.
    const bool halfMinute = SecondsOfDay() % 30 == 0;
    if (halfMinute && !statusDrawn) DrawStatusLine();
    statusDrawn = halfMinute;

    bool received = false;
    checkCarrier();
    if (!caller.localMode && port_) {
      int character = readCallerKey();
      received = character != 0;
      if (startUp_.useFossil && character == '*') character = 0;
      if (character != 0 && entry.take(character, utf8Port_)) return endNormally();
    }

    const std::string key = readSysopKey();
    if (!key.empty()) {
      received = true;
      noteActivity(SecondsOfDay());
      const int character = static_cast<unsigned char>(key[0]);
      if (character != 0 && entry.take(character, false)) return endNormally();
      if (dispatchSysopKey(key)) {
        input_.text() = output_.escapeChar();
        return;
      }
    }

    if (options.timeOut != 0 && secondsSince(start) > timeOutSeconds) {
      input_.text() = "-1";
      input_.endedByTimeOut(true);
      return;
    }

    const bool callerOnLine = !caller.localMode && port_;
    if (!received && !(callerOnLine && port_->dataWaiting())) {
      refreshConsole(true);
      const std::array<int, 2> sysop = sysopDescriptors();
      const std::array<int, 3> inputs{callerOnLine ? port_->pollDescriptor() : -1, sysop[0], sysop[1]};
      clock().waitForInput(inputs);
    }
  }
}

int Door::readCallerKey() {
  const int byte = port_->readChar();
  if (byte == 0) return 0;
  noteActivity(SecondsOfDay());
  return input_.callerKeys().take(byte, watch_.lastActivity());
}

void Door::FlushInput(int mode) {
  if (mode != 2 && port_) {
    port_->purgeInput();
    input_.callerKeys().reset();
  }
  if (mode != 1) {
    console().flushKeys();
    monitors().flushKeys();
  }
}

}  // namespace vinylorn
