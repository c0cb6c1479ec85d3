/*
 * Turns a stream of bytes into a grid of character and attribute cells. write hands each byte to
 * interpret, a three-state parser that runs a control, stores a glyph, or collects parameters
 * until a final byte makes runSequence look up a handler. The handlers and the direct calls share
 * the same cursor, attribute, window and cells, and both rely on setCursor, putGlyph and lineFeed
 * to keep the cursor inside the grid. The parser's state lives in the object, so text and
 * sequences must arrive in order, but may be cut anywhere between writes.
 */
#include "platform/local_screen.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace vinylorn {
namespace {

constexpr unsigned char escape = 0x1B;
constexpr std::size_t maxParameterBytes = 32;
constexpr int maxParameters = 16;
constexpr int maxParameterValue = 9999;
constexpr int tabWidth = 8;

// 'A' (0x41) in attribute 0x1F becomes 0x1F41.
constexpr LocalScreen::Cell makeCell(unsigned char character, std::uint8_t attribute) {
  return static_cast<LocalScreen::Cell>(character | (attribute << 8));
}

constexpr LocalScreen::Cell blankCell(std::uint8_t attribute) { return makeCell(' ', attribute); }

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, grey).
constexpr std::array<std::uint8_t, 8> pcColourOfAnsi = {0, 4, 2, 6, 1, 5, 3, 7};

struct Parameters {
  std::array<int, maxParameters> values{};
  int count = 0;

  // A missing or empty parameter takes the fallback.
  int get(int i, int fallback) const { return i < count && values[i] >= 0 ? values[i] : fallback; }
};

// Fills with -1 first, so that get can tell an empty parameter from a typed 0: "5;;7" gives 5, -1,
// 7 with a count of 3. The text must hold only digits and semicolons, because c - '0' is not
// checked here.
Parameters parseParameters(std::string_view text) {
  Parameters p;
  p.values.fill(-1);
  if (text.empty()) return p;
  p.count = 1;
  for (char c : text) {
    if (c == ';') {
      // A seventeenth parameter ends the parse, and the first sixteen stand.
      if (p.count == maxParameters) break;
      ++p.count;
      continue;
    }
    int& value = p.values[p.count - 1];
    // Clamping at every digit keeps the int from overflowing: the largest intermediate value is
    // 9999 * 10 + 9. The inner max turns the -1 marker into 0 at the first digit.
    value = std::min(maxParameterValue, std::max(value, 0) * 10 + (c - '0'));
  }
  return p;
}

bool isPlainParameterText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

}  // namespace

struct LocalScreen::ConsoleStream {
  using Control = void (*)(LocalScreen&);
  using Sequence = void (*)(LocalScreen&, const Parameters&);

  static void carriageReturn(LocalScreen& s) {
    s.cursorColumn_ = 1;
    s.changed();
  }
  static void lineFeed(LocalScreen& s) { s.lineFeed(); }
  static void backspace(LocalScreen& s) {
    if (s.cursorColumn_ > 1) --s.cursorColumn_;
    s.changed();
  }
  static void bell(LocalScreen&) {}
  // The console expands a tab into blanks up to the next stop.
  static void tab(LocalScreen& s) {
    // The blank comes before the test, so a tab on a stop still moves: column 1 goes to 9, column
    // 8 to 9. From column 73 it fills the row, wraps to column 1 and stops there.
    do s.putGlyph(' ');
    while ((s.cursorColumn_ - 1) % tabWidth != 0);
  }
  static void startEscape(LocalScreen& s) { s.state_ = ParseState::Escape; }

  struct ControlEntry {
    unsigned char byte;
    Control run;
  };
  static constexpr ControlEntry controls[] = {
      {'\r', carriageReturn}, {'\n', lineFeed}, {'\b', backspace},
      {'\a', bell},           {'\t', tab},      {escape, startEscape},
  };
  // A null result means the byte is a glyph; that includes bytes below 0x20 that the table does
  // not list.
  static Control control(unsigned char byte) {
    if (byte >= 0x20) return nullptr;
    for (const auto& entry : controls) {
      if (entry.byte == byte) return entry.run;
    }
    return nullptr;
  }

  // An explicit 0 counts as 1, so ESC[0A moves one row just as ESC[A does. The moves below may
  // leave the grid in their sums, because setCursor clamps them.
  static int count(const Parameters& p) { return std::max(1, p.get(0, 1)); }
  static void cursorUp(LocalScreen& s, const Parameters& p) { s.setCursor(s.cursorRow_ - count(p), s.cursorColumn_); }
  static void cursorDown(LocalScreen& s, const Parameters& p) { s.setCursor(s.cursorRow_ + count(p), s.cursorColumn_); }
  static void cursorForward(LocalScreen& s, const Parameters& p) {
    s.setCursor(s.cursorRow_, s.cursorColumn_ + count(p));
  }
  static void cursorBack(LocalScreen& s, const Parameters& p) { s.setCursor(s.cursorRow_, s.cursorColumn_ - count(p)); }
  static void cursorPosition(LocalScreen& s, const Parameters& p) { s.setCursor(p.get(0, 1), p.get(1, 1)); }
  // Only parameter 2 has an effect, and it clears the window alone, leaving rows outside it
  // untouched.
  static void eraseDisplay(LocalScreen& s, const Parameters& p) {
    if (p.get(0, 0) == 2) s.clearWindow();
  }
  static void eraseLine(LocalScreen& s, const Parameters&) {
    int start = index(s.cursorRow_, s.cursorColumn_);
    // One past the last column, as std::fill wants: at row 2, column 5 the cells 84 to 159 are
    // blanked.
    int end = index(s.cursorRow_, columns) + 1;
    std::fill(s.cells_.begin() + start, s.cells_.begin() + end, blankCell(s.attribute_));
    s.changed();
  }
  static void saveCursor(LocalScreen& s, const Parameters&) {
    s.savedRow_ = s.cursorRow_;
    s.savedColumn_ = s.cursorColumn_;
  }
  static void restoreCursor(LocalScreen& s, const Parameters&) { s.setCursor(s.savedRow_, s.savedColumn_); }

  static std::uint8_t withRendition(std::uint8_t attribute, int rendition) {
    if (rendition == 0) return 0x07;
    if (rendition == 1) return attribute | 0x08;
    if (rendition == 5) return attribute | 0x80;
    // Swaps the two three-bit colours and leaves the bright and blink bits in place: 0x1E becomes
    // 0x69, and a second 7 swaps it back.
    if (rendition == 7) {
      return static_cast<std::uint8_t>((attribute & 0x88) | ((attribute & 0x07) << 4) | ((attribute >> 4) & 0x07));
    }
    // The masks replace one colour and keep all other bits: from 0x07, code 31 gives 0x04 and code
    // 44 gives 0x17.
    if (rendition >= 30 && rendition <= 37) {
      return static_cast<std::uint8_t>((attribute & 0xF8) | pcColourOfAnsi[rendition - 30]);
    }
    if (rendition >= 40 && rendition <= 47) {
      return static_cast<std::uint8_t>((attribute & 0x8F) | (pcColourOfAnsi[rendition - 40] << 4));
    }
    return attribute;
  }
  static void selectRendition(LocalScreen& s, const Parameters& p) {
    // Codes apply from left to right to the running attribute: "1;33" takes 0x07 to 0x0F and then
    // to 0x0E. With no parameters the loop still runs once with 0, which resets.
    for (int i = 0; i < std::max(1, p.count); ++i) s.attribute_ = withRendition(s.attribute_, p.get(i, 0));
  }

  struct SequenceEntry {
    char final;
    Sequence run;
  };
  static constexpr SequenceEntry sequences[] = {
      {'A', cursorUp},       {'B', cursorDown},   {'C', cursorForward},   {'D', cursorBack},
      {'H', cursorPosition}, {'f', cursorPosition}, {'J', eraseDisplay},  {'K', eraseLine},
      {'m', selectRendition}, {'s', saveCursor},  {'u', restoreCursor},
  };
};

LocalScreen::LocalScreen() { cells_.fill(blankCell(0x07)); }

void LocalScreen::write(std::string_view bytes) {
  for (char c : bytes) interpret(static_cast<unsigned char>(c));
}

void LocalScreen::interpret(unsigned char byte) {
  switch (state_) {
    case ParseState::Text:
      if (auto control = ConsoleStream::control(byte)) {
        control(*this);
      } else {
        putGlyph(byte);
      }
      return;
    case ParseState::Escape:
      if (byte == '[') {
        state_ = ParseState::Csi;
        parameters_.clear();
        parametersOverlong_ = false;
        return;
      }
      // Only CSI sequences exist here: a lone ESC is dropped.
      state_ = ParseState::Text;
      // The byte is read again as text, so ESC CR still returns the carriage and ESC ESC [ still
      // opens a sequence.
      interpret(byte);
      return;
    case ParseState::Csi:
      if (byte >= 0x40 && byte <= 0x7E) {
        state_ = ParseState::Text;
        runSequence(static_cast<char>(byte));
      } else if (byte >= 0x20 && byte <= 0x3F) {
        if (parameters_.size() < maxParameterBytes) {
          parameters_ += static_cast<char>(byte);
        } else {
          // Reading goes on to the final byte, so an overlong sequence is swallowed whole instead
          // of spilling onto the screen.
          parametersOverlong_ = true;
        }
      } else {
        // A control or 8-bit byte breaks the sequence off and counts as itself.
        state_ = ParseState::Text;
        interpret(byte);
      }
      return;
  }
}

void LocalScreen::runSequence(char final) {
  // Drops sequences with other parameter bytes, such as the '?' in ESC[?25h, and so keeps
  // parseParameters to the digits and semicolons it needs.
  if (parametersOverlong_ || !isPlainParameterText(parameters_)) return;
  for (const auto& entry : ConsoleStream::sequences) {
    if (entry.final == final) {
      entry.run(*this, parseParameters(parameters_));
      return;
    }
  }
}

void LocalScreen::setCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, rows);
  cursorColumn_ = std::clamp(column, 1, columns);
  changed();
}

void LocalScreen::setCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  changed();
}

void LocalScreen::setWindow(int top, int bottom) {
  top = std::clamp(top, 1, rows);
  bottom = std::clamp(bottom, 1, rows);
  // A reversed range leaves the former window in force.
  if (top > bottom) return;
  windowTop_ = top;
  windowBottom_ = bottom;
}

void LocalScreen::clearWindow() {
  std::fill(cells_.begin() + index(windowTop_, 1), cells_.begin() + index(windowBottom_, columns) + 1,
            blankCell(attribute_));
  setCursor(windowTop_, 1);
}

void LocalScreen::newLine() {
  cursorColumn_ = 1;
  lineFeed();
}

void LocalScreen::print(std::string_view text) {
  for (char c : text) putGlyph(static_cast<unsigned char>(c));
}

void LocalScreen::putCell(int row, int column, unsigned char character, std::uint8_t attr) {
  // Outside positions are ignored, not clamped, so drawing past an edge cannot overwrite the edge
  // cells.
  if (row < 1 || row > rows || column < 1 || column > columns) return;
  cells_[index(row, column)] = makeCell(character, attr);
  changed();
}

std::string LocalScreen::rowText(int row) const {
  std::string text(columns, ' ');
  for (int column = 1; column <= columns; ++column) {
    text[column - 1] = static_cast<char>(cell(row, column) & 0xFF);
  }
  return text;
}

void LocalScreen::putGlyph(unsigned char character) {
  cells_[index(cursorRow_, cursorColumn_)] = makeCell(character, attribute_);
  changed();
  // The glyph is stored before the wrap, so one written in the window's last cell moves up with
  // its row when lineFeed scrolls.
  if (++cursorColumn_ > columns) {
    cursorColumn_ = 1;
    lineFeed();
  }
}

// Below the window (the status rows) there is nothing to scroll.
void LocalScreen::lineFeed() {
  // With a window ending at row 23, a feed there scrolls, one on row 24 moves to 25, and one on
  // row 25 stays.
  if (cursorRow_ == windowBottom_) {
    scrollWindow();
  } else if (cursorRow_ < rows) {
    ++cursorRow_;
  }
  changed();
}

void LocalScreen::scrollWindow() {
  auto top = cells_.begin() + index(windowTop_, 1);
  auto bottom = cells_.begin() + index(windowBottom_, 1);
  // The ranges overlap, but a forward copy works because the target starts before the source. A
  // one-row window copies nothing and is just blanked.
  std::copy(top + columns, bottom + columns, top);
  std::fill(bottom, bottom + columns, blankCell(attribute_));
  changed();
}

}  // namespace vinylorn
