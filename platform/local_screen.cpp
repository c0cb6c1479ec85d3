#include "platform/local_screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <numeric>

#include "platform/console_bytes.h"

namespace vinylorn {
namespace {

using console::escape;
using console::Parameters;
constexpr int tabWidth = 8;

// 'A' (0x41) in attribute 0x1F becomes 0x1F41.
constexpr LocalScreen::Cell makeCell(unsigned char character, std::uint8_t attribute) {
  return static_cast<LocalScreen::Cell>(character | (attribute << 8));
}

constexpr LocalScreen::Cell blankCell(std::uint8_t attribute) { return makeCell(' ', attribute); }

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
      {'\r', carriageReturn}, {'\n', lineFeed}, {'\b', backspace}, {'\a', bell}, {'\t', tab}, {escape, startEscape},
  };
  static Control control(unsigned char byte) {
    if (!console::isControl(byte)) return nullptr;
    for (const auto& entry : controls) {
      if (entry.byte == byte) return entry.run;
    }
    return nullptr;
  }

  static int count(const Parameters& p) { return std::max(1, p.get(0, 1)); }
  static void cursorUp(LocalScreen& s, const Parameters& p) { s.setCursor(s.cursorRow_ - count(p), s.cursorColumn_); }
  static void cursorDown(LocalScreen& s, const Parameters& p) { s.setCursor(s.cursorRow_ + count(p), s.cursorColumn_); }
  static void cursorForward(LocalScreen& s, const Parameters& p) {
    s.setCursor(s.cursorRow_, s.cursorColumn_ + count(p));
  }
  static void cursorBack(LocalScreen& s, const Parameters& p) { s.setCursor(s.cursorRow_, s.cursorColumn_ - count(p)); }
  static void cursorPosition(LocalScreen& s, const Parameters& p) { s.setCursor(p.get(0, 1), p.get(1, 1)); }
  static void eraseDisplay(LocalScreen& s, const Parameters& p) {
    if (p.get(0, 0) == 2) s.clearWindow();
  }
  static void eraseLine(LocalScreen& s, const Parameters&) {
    Cell* line = s.line(s.cursorRow_);
    std::fill(line + s.cursorColumn_ - 1, line + columns, blankCell(s.attribute_));
    s.changed();
  }
  static void saveCursor(LocalScreen& s, const Parameters&) {
    s.savedRow_ = s.cursorRow_;
    s.savedColumn_ = s.cursorColumn_;
  }
  static void restoreCursor(LocalScreen& s, const Parameters&) { s.setCursor(s.savedRow_, s.savedColumn_); }

  struct SequenceEntry {
    char final;
    Sequence run;
  };
  static constexpr SequenceEntry sequences[] = {
      {'A', cursorUp},       {'B', cursorDown},   {'C', cursorForward}, {'D', cursorBack}, {'H', cursorPosition},
      {'f', cursorPosition}, {'J', eraseDisplay}, {'K', eraseLine},     {'s', saveCursor}, {'u', restoreCursor},
  };
};

LocalScreen::LocalScreen() {
  for (Line& line : lines_) line.fill(blankCell(0x07));
  std::iota(lineOfRow_.begin(), lineOfRow_.end(), 0);
}

const LocalScreen::Cells& LocalScreen::cells() const {
  settle();
  if (!cellsCurrent_) {
    for (int row = 1; row <= rows; ++row) std::copy_n(line(row), columns, cells_.begin() + (row - 1) * columns);
    cellsCurrent_ = true;
  }
  return cells_;
}

bool operator==(const LocalScreen& a, const LocalScreen& b) {
  a.settle();
  b.settle();
  for (int row = 1; row <= LocalScreen::rows; ++row) {
    if (!std::equal(a.line(row), a.line(row) + LocalScreen::columns, b.line(row))) return false;
  }
  const bool sameSequence = a.state_ != LocalScreen::ParseState::Csi ||
                            (a.parameters_ == b.parameters_ && a.parametersOverlong_ == b.parametersOverlong_);
  return a.cursorRow_ == b.cursorRow_ && a.cursorColumn_ == b.cursorColumn_ && a.savedRow_ == b.savedRow_ &&
         a.savedColumn_ == b.savedColumn_ && a.cursorVisible_ == b.cursorVisible_ && a.attribute_ == b.attribute_ &&
         a.windowTop_ == b.windowTop_ && a.windowBottom_ == b.windowBottom_ && a.state_ == b.state_ && sameSequence;
}

// Stretch by stretch: each ends after a sequence that places the cursor (or
// at the end), so inside a stretch the cursor moves only as text moves it.
// The last stretch, when its drawing can be skipped, is kept undrawn: the
// next write goes on from its start and may skip it whole.
void LocalScreen::write(std::string_view bytes) {
  std::string joined;
  std::size_t at = 0;
  if (!undrawn_.empty()) {
    const std::size_t placing = console::nextPlacingSequence(bytes, 0);
    at = skipUndrawn(bytes, placing);
    if (at > 0 && placing == bytes.size()) {
      undrawn_.assign(bytes.substr(at));
      return;
    }
    if (at == 0) {
      joined = std::move(undrawn_);
      undrawn_.clear();
      joined += bytes;
      bytes = joined;
    }
  }
  while (at < bytes.size() && state_ != ParseState::Text) interpret(static_cast<unsigned char>(bytes[at++]));
  while (at < bytes.size()) {
    const std::size_t placing = console::nextPlacingSequence(bytes, at);
    const std::size_t drawFrom = skipScrolledAway(bytes, at, placing);
    if (placing == bytes.size() && drawFrom > at) {
      undrawn_.assign(bytes.substr(drawFrom));
      return;
    }
    const std::size_t end = placing == bytes.size() ? placing : console::sequenceAt(bytes, placing).next;
    drawText(bytes, drawFrom, end);
    at = end;
  }
}

// Text a write left undrawn starts on the window's bottom row, where every
// line feed scrolls, and holds no sequence that places the cursor. When it
// ends outside a sequence and the first stretch of the next bytes, on its
// own, scrolls the window out whole, the undrawn text leaves nothing but its
// colours: the bytes are read from where the skip starts their drawing, not
// copied behind it. That start, or 0 when the two must be read joined.
std::size_t LocalScreen::skipUndrawn(std::string_view bytes, std::size_t placing) {
  const std::size_t lastEscape = undrawn_.rfind(static_cast<char>(escape));
  if (lastEscape != std::string::npos &&
      console::sequenceAt(undrawn_, lastEscape).end == console::Sequence::End::Unfinished) {
    return 0;
  }
  const std::uint8_t before = attribute_;
  attribute_ = console::attributeAfter(undrawn_, 0, undrawn_.size(), attribute_);
  const std::size_t drawFrom = skipScrolledAway(bytes, 0, placing);
  if (drawFrom == 0) {
    attribute_ = before;
    return 0;
  }
  undrawn_.clear();
  return drawFrom;
}

void LocalScreen::writeEachByte(std::string_view bytes) {
  settle();
  for (char c : bytes) interpret(static_cast<unsigned char>(c));
}

void LocalScreen::drawUndrawn() {
  const std::string bytes = std::move(undrawn_);
  undrawn_.clear();
  drawText(bytes, 0, bytes.size());
}

// A stretch of text that holds no sequence placing the cursor, written with
// the cursor inside the window, moves the cursor down only by line feeds, and
// once on the window's bottom row every line feed scrolls. So the window at
// the stretch's end is decided by its last rows alone. Take the last line
// feed Q preceded by a CR that still has height - 1 line feeds after it (wraps
// only add more), with at least bottom - row line feeds before it: the cursor
// stands on the bottom row when Q comes, Q scrolls in a blank row in the
// attribute of that moment with the cursor at column 1, and the line feeds
// after Q scroll every other row of the window out. Drawing starts after Q;
// the colour sequences before it give the attribute. Nothing in the stretch
// saves the position, so the saved cursor is the same either way.
std::size_t LocalScreen::skipScrolledAway(std::string_view bytes, std::size_t from, std::size_t to) {
  if (cursorRow_ < windowTop_ || cursorRow_ > windowBottom_) return from;
  const int height = windowBottom_ - windowTop_ + 1;
  const char* data = bytes.data();
  auto previousLineFeed = [&](std::size_t end) -> std::size_t {
    const void* found = end > from ? memrchr(data + from, '\n', end - from) : nullptr;
    return found == nullptr ? std::string_view::npos : static_cast<std::size_t>(static_cast<const char*>(found) - data);
  };

  std::size_t scrollIn = to;
  for (int after = 0; after < height; ++after) {
    scrollIn = previousLineFeed(scrollIn);
    if (scrollIn == std::string_view::npos) return from;
  }
  while (scrollIn == from || data[scrollIn - 1] != '\r') {
    scrollIn = previousLineFeed(scrollIn);
    if (scrollIn == std::string_view::npos) return from;
  }
  std::size_t before = scrollIn;
  for (int needed = windowBottom_ - cursorRow_; needed > 0; --needed) {
    before = previousLineFeed(before);
    if (before == std::string_view::npos) return from;
  }

  attribute_ = console::attributeAfter(bytes, from, scrollIn, attribute_);
  cursorRow_ = windowBottom_;
  cursorColumn_ = 1;
  std::fill_n(line(windowBottom_), columns, blankCell(attribute_));
  changed();
  return scrollIn + 1;
}

void LocalScreen::drawText(std::string_view bytes, std::size_t from, std::size_t to) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = from;
  while (at < to) {
    const unsigned char byte = data[at];
    if (!console::isControl(byte)) {
      at = drawGlyphs(data, at, to);
    } else if (byte == escape) {
      at = runSequenceAt(bytes, at, to);
      if (at == to + 1) return;
    } else {
      if (byte == '\n') {
        lineFeed();
      } else {
        ConsoleStream::control(byte)(*this);
      }
      ++at;
    }
  }
}

namespace {

using Bytes = unsigned char __attribute__((vector_size(16)));
using Cells16 = std::uint16_t __attribute__((vector_size(32)));
constexpr std::size_t laneCount = sizeof(Bytes);
// Sixteen lanes of ones, then sixteen of zeros: the sixteen from 16 - n on
// take the first n lanes.
constexpr std::array<std::uint16_t, 2 * laneCount> firstLanes{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                              0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
                                                              0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
static_assert(std::endian::native == std::endian::little, "the lanes are counted from the low bytes");

// The first of the sixteen bytes that the stream acts on (BEL, BS, TAB and
// LF are 7 to 10, then CR and ESC), or sixteen.
std::size_t firstControl(Bytes bytes) {
  const auto hit = ((bytes - 7) < 4) | (bytes == '\r') | (bytes == escape);
  std::uint64_t words[2];
  std::memcpy(words, &hit, sizeof words);
  if (words[0] != 0) return static_cast<std::size_t>(std::countr_zero(words[0])) / 8;
  if (words[1] != 0) return 8 + static_cast<std::size_t>(std::countr_zero(words[1])) / 8;
  return laneCount;
}

// Puts the glyphs among the first `most` bytes, up to the first control,
// into the cells; returns how many. Sixteen at a time while the row and the
// bytes hold sixteen more: a run that ends among them is blended into the
// cells it leaves as they were.
std::size_t putGlyphs(LocalScreen::Cell* cells, const unsigned char* bytes, std::size_t most,
                      LocalScreen::Cell attribute) {
  std::size_t run = 0;
  for (; run + laneCount <= most; run += laneCount) {
    Bytes glyphs;
    std::memcpy(&glyphs, bytes + run, sizeof glyphs);
    const Cells16 made = __builtin_convertvector(glyphs, Cells16) | attribute;
    const std::size_t first = firstControl(glyphs);
    if (first < laneCount) {
      Cells16 old;
      std::memcpy(&old, cells + run, sizeof old);
      Cells16 taken;
      std::memcpy(&taken, firstLanes.data() + laneCount - first, sizeof taken);
      const Cells16 blended = (made & taken) | (old & ~taken);
      std::memcpy(cells + run, &blended, sizeof blended);
      return run + first;
    }
    std::memcpy(cells + run, &made, sizeof made);
  }
  for (; run < most && !console::isControl(bytes[run]); ++run) {
    cells[run] = static_cast<LocalScreen::Cell>(attribute | bytes[run]);
  }
  return run;
}

}  // namespace

// A run of glyphs straight into the cells, a row at a time.
std::size_t LocalScreen::drawGlyphs(const unsigned char* data, std::size_t from, std::size_t to) {
  const auto attribute = static_cast<Cell>(attribute_ << 8);
  std::size_t at = from;
  for (;;) {
    const std::size_t room = std::min<std::size_t>(to - at, static_cast<std::size_t>(columns - cursorColumn_ + 1));
    const std::size_t run = putGlyphs(line(cursorRow_) + (cursorColumn_ - 1), data + at, room, attribute);
    at += run;
    cursorColumn_ += static_cast<int>(run);
    changed();
    if (cursorColumn_ <= columns) return at;
    cursorColumn_ = 1;
    lineFeed();
    if (at == to || console::isControl(data[at])) return at;
  }
}

// A sequence from its ESC at `at`, read no further than `to` in one pass
// that takes the attribute through its renditions, so a colour sequence
// costs no second reading. Where the stream goes on, or to + 1 when the
// bytes end first (the rest is then read as the console does, so that the
// next write completes it).
std::size_t LocalScreen::runSequenceAt(std::string_view bytes, std::size_t at, std::size_t to) {
  const console::Sequence sequence = console::sequenceAt(std::string_view(bytes.data(), to), at, attribute_);
  if (sequence.end == console::Sequence::End::Unfinished) {
    return readUnfinished(std::string_view(bytes.data() + at, to - at), to);
  }
  if (!sequence.runs()) return sequence.next;
  if (sequence.final == 'm') {
    attribute_ = sequence.attribute;
  } else {
    runSequence(sequence.parameters, sequence.final);
  }
  return sequence.next;
}

// The rarer end of runSequenceAt, apart so that its common path stays short.
std::size_t LocalScreen::readUnfinished(std::string_view rest, std::size_t to) {
  writeEachByte(rest);
  return to + 1;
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
      interpret(byte);
      return;
    case ParseState::Csi:
      if (console::isFinalByte(byte)) {
        state_ = ParseState::Text;
        if (!parametersOverlong_ && console::runnable(parameters_)) runSequence(parameters_, static_cast<char>(byte));
      } else if (console::isParameterByte(byte)) {
        if (parameters_.size() < console::maxParameterBytes) {
          parameters_ += static_cast<char>(byte);
        } else {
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

void LocalScreen::runSequence(std::string_view parameters, char final) {
  // Colour changes come every few glyphs: read without the table.
  if (final == 'm') {
    attribute_ = console::withRenditions(attribute_, parameters);
    return;
  }
  for (const auto& entry : ConsoleStream::sequences) {
    if (entry.final == final) {
      entry.run(*this, Parameters(parameters));
      return;
    }
  }
}

void LocalScreen::setCursor(int row, int column) {
  settle();
  row = std::clamp(row, 1, rows);
  column = std::clamp(column, 1, columns);
  if (row == cursorRow_ && column == cursorColumn_) return;
  cursorRow_ = row;
  cursorColumn_ = column;
  changed();
}

void LocalScreen::setCursorVisible(bool visible) {
  if (visible == cursorVisible_) return;
  cursorVisible_ = visible;
  changed();
}

void LocalScreen::setWindow(int top, int bottom) {
  settle();
  top = std::clamp(top, 1, rows);
  bottom = std::clamp(bottom, 1, rows);
  if (top > bottom) return;
  windowTop_ = top;
  windowBottom_ = bottom;
}

void LocalScreen::clearWindow() {
  settle();
  for (int row = windowTop_; row <= windowBottom_; ++row) std::fill_n(line(row), columns, blankCell(attribute_));
  changed();
  setCursor(windowTop_, 1);
}

void LocalScreen::newLine() {
  settle();
  cursorColumn_ = 1;
  lineFeed();
}

void LocalScreen::print(std::string_view text) {
  settle();
  for (char c : text) putGlyph(static_cast<unsigned char>(c));
}

void LocalScreen::putCell(int row, int column, unsigned char character, std::uint8_t attr) {
  settle();
  if (row < 1 || row > rows || column < 1 || column > columns) return;
  line(row)[column - 1] = makeCell(character, attr);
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
  line(cursorRow_)[cursorColumn_ - 1] = makeCell(character, attribute_);
  changed();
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

// The top line of the window becomes its new bottom line, blanked.
void LocalScreen::scrollWindow() {
  auto top = lineOfRow_.begin() + (windowTop_ - 1);
  auto bottom = lineOfRow_.begin() + windowBottom_;
  std::rotate(top, top + 1, bottom);
  std::fill_n(line(windowBottom_), columns, blankCell(attribute_));
  changed();
}

}  // namespace vinylorn
