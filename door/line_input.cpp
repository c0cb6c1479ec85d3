// Line input: one reply from the caller or the sysop, echoed, wrapped at
// the right margin, ended by Enter, its maximum length, a sysop key or its
// time-out, while the watchdogs and the status rows keep running.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>

#include "door/door.h"
#include "door/screen_layout.h"
#include "door/watch_times.h"

namespace vinylorn {

namespace {

constexpr std::size_t maximumWrappedLines = 20;
// An entry without a length limit holds at most the wrapped lines and one
// line more, so a caller who never presses Enter cannot fill memory.
constexpr std::size_t longestEntry = (maximumWrappedLines + 1) * layout::columns;
constexpr int backspace = 8;
constexpr int enter = 13;

}  // namespace

// One reply being read: keys from either side go into the entry until it
// ends. line() holds the line after the last wrap; the wrapped lines are
// kept here until the entry ends.
class Door::Entry {
 public:
  Entry(Door& door, const InputOptions& options, std::int32_t start)
      : door_(door),
        input_(door.input_),
        options_(options),
        start_(start),
        // The first line of the entry begins where the prompt ended.
        startColumn_(door.output().cursorColumn()) {}

  // The entry's text so far, shown as the caller's echo; no more of it
  // than the entry holds.
  void begin(std::string_view typed) {
    if (options_.maximumLength > 0) typed = typed.substr(0, static_cast<std::size_t>(options_.maximumLength));
    if (typed.empty()) return;
    if (echoing())
      door_.PrintText(typed, {.foreground = options_.echoForeground, .background = options_.echoBackground});
    line() = typed;
  }

  // Until Enter, the maximum length, a sysop key that ends the line or the time-out.
  void read() {
    if (options_.endAtMaximum && options_.maximumLength > 0 &&
        held() >= static_cast<std::size_t>(options_.maximumLength))
      return end();
    for (;;) {
      watchCall();
      const Keys keys = takeKeys();
      if (keys == Keys::EndedEntry) return end();
      if (keys == Keys::EndedLine) {
        line() = output().escapeChar();
        return;
      }
      if (timedOut()) {
        line() = "-1";
        input_.endedByTimeOut(true);
        return;
      }
      if (keys == Keys::None) waitForKeys();
    }
  }

 private:
  enum class Keys { None, Taken, EndedEntry, EndedLine };

  // The watchdogs, the status rows once in each second that is a whole half
  // minute, and the carrier.
  void watchCall() {
    door_.WatchCall();
    watchedAt_ = door_.watch().SecondsOfDay();
    if (watchedAt_ % 30 == 0 && statusDrawnAt_ != watchedAt_) {
      door_.sysop().DrawStatusLine();
      statusDrawnAt_ = watchedAt_;
    }
    door_.checkCarrier();
  }

  // The caller's next key, then the sysop's, each into the entry; a sysop key
  // that is no character goes to the sysop keys.
  Keys takeKeys() {
    Keys keys = Keys::None;
    if (door_.line().onLine()) {
      const int character = door_.line().readKey();
      if (character != 0) keys = Keys::Taken;
      if (door_.line().reachesEntry(character) && take(character, true)) return Keys::EndedEntry;
    }
    const std::string key = door_.sysop().readKey();
    if (key.empty()) return keys;
    door_.watch().noteActivity(door_.watch().SecondsOfDay());
    const int character = static_cast<unsigned char>(key[0]);
    if (character != 0 && take(character, false)) return Keys::EndedEntry;
    return door_.sysop().dispatchKey(key) ? Keys::EndedLine : Keys::Taken;
  }

  bool timedOut() const {
    return options_.timeOut != 0 &&
           door_.watch().secondsSince(start_) > std::llabs(static_cast<long long>(options_.timeOut));
  }

  // Nothing came: the sysop's terminal brought up to date, then a wait for
  // either side until the next thing due.
  void waitForKeys() {
    if (door_.line().keyWaiting()) return;
    if (door_.line().onLine()) door_.line().askScreenConfirmation();
    door_.line().flush();
    door_.refreshConsole(true);
    // A second that began since the watchdogs looked may bring what is due.
    const std::int32_t now = door_.watch().SecondsOfDay();
    if (now != watchedAt_) return;
    const std::array<int, 2> sysop = door_.sysop().descriptors();
    const std::array<int, 3> inputs{door_.line().descriptor(), sysop[0], sysop[1]};
    int seconds = secondsUntilDue(moment(now));
    if (const std::optional<int> stall = door_.monitors().secondsUntilStallBound()) seconds = std::min(seconds, *stall);
    const std::uint32_t mayRead = door_.clock().waitForInput(inputs, seconds);
    if (sysop[1] >= 0) door_.monitors().waitEnded((mayRead & 4u) != 0);
  }

  CallMoment moment(std::int32_t now) {
    return {.secondOfDay = now,
            .idleSeconds = door_.watch().secondsSince(door_.watch().lastActivity()),
            .idleLimitSeconds = door_.watch().idleLimitSeconds(),
            .minutesLeft = door_.caller.minutesLeft,
            .replySeconds = door_.watch().secondsSince(start_),
            .replyTimeOut = options_.timeOut,
            .carrierNeedsLooking = door_.line().carrierNeedsLooking()};
  }

  void end() {
    if (!input_.takeKeepOpen()) door_.NewLines(1);
    line() = joined();
  }

  // One character from either side; true when it ends the entry normally.
  // upperHalf: codes 128-255 are letters and signs the caller typed (decoded
  // from UTF-8); from the sysop's keyboard they are refused.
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
    if (echoing() && output().cursorColumn() >= layout::columns) {
      if (options_.flowsOn && wrapped_.empty() && carryPartialWord()) return true;
      wrapPartialWord();
    }
    return options_.maximumLength > 0 && options_.endAtMaximum &&
           held() >= static_cast<std::size_t>(options_.maximumLength);
  }

  // The whole entry, wrapped lines first.
  std::string joined() const {
    std::string text;
    for (const std::string& wrapped : wrapped_) text += wrapped;
    return text + line();
  }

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

  // The word being typed leaves the full row for the next line's entry;
  // false when no word stands before it, so that the line would stay empty.
  bool carryPartialWord() {
    std::string& entry = line();
    const std::size_t blank = entry.rfind(' ');
    if (blank == std::string::npos || entry.find_first_not_of(' ') > blank) return false;
    input_.carriedWord() = entry.substr(blank + 1);
    const std::size_t size = input_.carriedWord().size();
    entry.erase(blank + 1);
    door_.output().placeCursor(output().cursorRow(), output().cursorColumn() - static_cast<int>(size));
    const int column = output().cursorColumn();
    door_.PrintText(std::string(size, ' '),
                    {.foreground = options_.echoForeground, .background = options_.echoBackground});
    door_.output().placeCursor(output().cursorRow(), column);
    return true;
  }

  void wrapPartialWord() {
    std::string& entry = line();
    const std::size_t blank = entry.rfind(' ');
    if (blank == std::string::npos || wrapped_.size() >= maximumWrappedLines) return;
    std::string partial = entry.substr(blank + 1);
    wrapped_.push_back(entry.substr(0, blank + 1));
    wrappedLength_ += blank + 1;
    door_.output().placeCursor(output().cursorRow(), output().cursorColumn() - static_cast<int>(partial.size()));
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
      if (door_.caller.localDisplay && moved) screen.putCell(row, column, ' ', screen.attribute());
      door_.line().send("\b \b");
      line().pop_back();
      door_.output().placeCursor(row, column);
      if (door_.caller.localDisplay) {
        screen.setCursor(row, column);
        door_.refreshConsole(false);
      }
    }
    if (line().empty() && !wrapped_.empty()) {
      line() = std::move(wrapped_.back());
      wrapped_.pop_back();
      wrappedLength_ -= line().size();
      door_.output().placeCursor(output().cursorRow() - 1,
                                 static_cast<int>(line().size()) + (wrapped_.empty() ? startColumn_ : 1));
      door_.PrintText("", {.foreground = 15, .row = output().cursorRow(), .column = output().cursorColumn()});
    }
  }

  Door& door_;
  LineEntry& input_;
  const InputOptions& options_;
  std::int32_t start_;
  int startColumn_;
  std::int32_t watchedAt_ = -1;      // the second the watchdogs last looked
  std::int32_t statusDrawnAt_ = -1;  // the half minute the status rows were last drawn in
  std::vector<std::string> wrapped_;
  std::size_t wrappedLength_ = 0;
};

void Door::LineInput(const InputOptions& options) {
  screen().setCursorVisible(true);
  input_.text().clear();
  const std::int32_t start = watch_.SecondsOfDay();
  // A reply that timed out was no key: the idle time runs on into this one.
  if (!input_.lastTimedOut()) watch_.noteActivity(start);
  input_.endedByTimeOut(false);
  const std::string typed(options.typed);  // it may be the carried word, which goes now
  input_.carriedWord().clear();
  PrintText(options.prompt, {.foreground = options.promptForeground,
                             .background = options.promptBackground,
                             .row = options.promptRow,
                             .column = options.promptColumn,
                             .colourCodes = true});
  Entry entry(*this, options, start);
  entry.begin(typed);
  entry.read();
}

void Door::FlushInput(int mode) {
  if (mode != 2) line_.purgeInput();
  if (mode != 1) {
    console().flushKeys();
    monitors().flushKeys();
  }
}

}  // namespace vinylorn
