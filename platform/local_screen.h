// The sysop's local screen: 80x25 cells of a PC text screen (character in the
// low byte, attribute in the high byte), a cursor, a current attribute, a
// text window, and a console stream that interprets the ANSI.SYS sequences
// BBS screens use. The renderer draws it on the sysop's terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vinylorn {

class LocalScreen {
 public:
  static constexpr int rows = 25;
  static constexpr int columns = 80;
  using Cell = std::uint16_t;
  using Cells = std::array<Cell, rows * columns>;

  LocalScreen();
  // The one screen of a node; a copy would share its undrawn text.
  LocalScreen(const LocalScreen&) = delete;
  LocalScreen& operator=(const LocalScreen&) = delete;

  // The console stream: text and ANSI sequences (ESC[2J homes the cursor,
  // ESC[s/ESC[u, ESC[K, ESC[m with 0/1/5/7/30-37/40-47, cursor moves,
  // ESC[row;colH/f). Characters wrap at column 80 at once and the window
  // scrolls at its bottom. CR, LF, BS, BEL and TAB act as on the console;
  // other bytes are glyphs. A sequence split across writes is completed by
  // the next write. Text that later bytes of the same write scroll out of
  // the window is not drawn (see skipScrolledAway), and the rows that end a
  // write are drawn when the screen is next looked at or changed, so the
  // next write may scroll them away undrawn too.
  void write(std::string_view bytes);
  // The same stream interpreted one byte at a time, as the console does:
  // the reference that write's fast paths must match.
  void writeEachByte(std::string_view bytes);

  // Direct operations of the screen itself, not through the console stream.
  // Rows and columns count from 1 on the whole screen.
  void setCursor(int row, int column);
  int cursorRow() const {
    settle();
    return cursorRow_;
  }
  int cursorColumn() const {
    settle();
    return cursorColumn_;
  }
  void setCursorVisible(bool visible);
  bool cursorVisible() const { return cursorVisible_; }
  void setAttribute(std::uint8_t attribute) {
    settle();
    attribute_ = attribute;
  }
  std::uint8_t attribute() const {
    settle();
    return attribute_;
  }
  // The text window: rows top..bottom (1..23 or 1..25).
  void setWindow(int top, int bottom);
  int windowTop() const { return windowTop_; }
  int windowBottom() const { return windowBottom_; }
  // Clears the window in the current attribute; the cursor goes to its top left.
  void clearWindow();
  // Cursor to column 1 of the next row, scrolling the window at its bottom.
  void newLine();
  // Writes the characters at the cursor in the current attribute, advancing
  // and wrapping; no byte is interpreted.
  void print(std::string_view text);
  // One cell, cursor unchanged.
  void putCell(int row, int column, unsigned char character, std::uint8_t attribute);

  Cell cell(int row, int column) const {
    settle();
    return line(row)[column - 1];
  }
  // The whole screen row by row, brought up to date when asked for.
  const Cells& cells() const;
  // The characters of one row (tests, dumps).
  std::string rowText(int row) const;
  // Grows with every change, so a renderer can tell whether to draw.
  std::uint64_t generation() const { return generation_; }

  // Equal when they show the same and go on the same way with any further
  // bytes: cells, cursor, saved position, attribute, window and the state of
  // a sequence begun. The generation only counts changes.
  friend bool operator==(const LocalScreen& a, const LocalScreen& b);

 private:
  // Rows live in lines of their own, so a scroll moves line numbers rather
  // than cells.
  using Line = std::array<Cell, columns>;
  Cell* line(int row) { return lines_[lineOfRow_[row - 1]].data(); }
  const Cell* line(int row) const { return lines_[lineOfRow_[row - 1]].data(); }
  void putGlyph(unsigned char character);
  void scrollWindow();
  void changed() {
    ++generation_;
    cellsCurrent_ = false;
  }
  void interpret(unsigned char byte);
  void runSequence(std::string_view parameters, char final);
  void lineFeed();
  // The fast paths of write, for bytes [from, to) in the text state.
  void drawText(std::string_view bytes, std::size_t from, std::size_t to);
  std::size_t drawGlyphs(const unsigned char* data, std::size_t from, std::size_t to);
  std::size_t runSequenceAt(std::string_view bytes, std::size_t at, std::size_t to);
  [[gnu::noinline]] std::size_t readUnfinished(std::string_view rest, std::size_t to);
  std::size_t skipScrolledAway(std::string_view bytes, std::size_t from, std::size_t to);
  std::size_t skipUndrawn(std::string_view bytes, std::size_t placing);
  // Draws the text a write left undrawn. Only a screen that was written to
  // holds any, and screens are never copied, so no const screen does.
  void settle() const {
    if (!undrawn_.empty()) const_cast<LocalScreen*>(this)->drawUndrawn();
  }
  void drawUndrawn();
  // The console stream's control and sequence handlers.
  struct ConsoleStream;

  std::array<Line, rows> lines_{};
  std::array<std::uint8_t, rows> lineOfRow_{};
  mutable Cells cells_{};
  mutable bool cellsCurrent_ = false;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  int savedRow_ = 1;
  int savedColumn_ = 1;
  bool cursorVisible_ = true;
  std::uint8_t attribute_ = 0x07;
  int windowTop_ = 1;
  int windowBottom_ = 25;
  std::uint64_t generation_ = 0;

  enum class ParseState { Text, Escape, Csi } state_ = ParseState::Text;
  std::string parameters_;
  bool parametersOverlong_ = false;
  // The end of the last write, from a line feed that scrolled, with no
  // sequence that places the cursor: the state above is the state before it.
  std::string undrawn_;
};

}  // namespace vinylorn
