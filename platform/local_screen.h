// The sysop's local screen: 80x25 cells of a PC text screen (character in the
// low byte, attribute in the high byte), a cursor, a current attribute, a
// text window, and a console stream that interprets the ANSI.SYS sequences
// BBS screens use. The renderer draws it on the sysop's terminal.
#pragma once

#include <array>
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

  // The console stream: text and ANSI sequences (ESC[2J homes the cursor,
  // ESC[s/ESC[u, ESC[K, ESC[m with 0/1/5/7/30-37/40-47, cursor moves,
  // ESC[row;colH/f). Characters wrap at column 80 at once and the window
  // scrolls at its bottom. CR, LF, BS, BEL and TAB act as on the console;
  // other bytes are glyphs. A sequence split across writes is completed by
  // the next write.
  void write(std::string_view bytes);

  // Direct operations of the screen itself, not through the console stream.
  // Rows and columns count from 1 on the whole screen.
  void setCursor(int row, int column);
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }
  void setCursorVisible(bool visible);
  bool cursorVisible() const { return cursorVisible_; }
  void setAttribute(std::uint8_t attribute) { attribute_ = attribute; }
  std::uint8_t attribute() const { return attribute_; }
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

  Cell cell(int row, int column) const { return cells_[index(row, column)]; }
  const Cells& cells() const { return cells_; }
  // The characters of one row (tests, dumps).
  std::string rowText(int row) const;
  // Grows with every change, so a renderer can tell whether to draw.
  std::uint64_t generation() const { return generation_; }

 private:
  static int index(int row, int column) { return (row - 1) * columns + (column - 1); }
  void putGlyph(unsigned char character);
  void scrollWindow();
  void changed() { ++generation_; }
  void interpret(unsigned char byte);
  void runSequence(char final);
  void lineFeed();
  // The console stream's control and sequence handlers.
  struct ConsoleStream;

  Cells cells_{};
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
};

}  // namespace vinylorn
