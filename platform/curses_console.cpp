#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cp437.h"
#include "core/failure.h"
#include "platform/clock.h"
#include "platform/file_descriptor.h"
#include "platform/local_screen.h"
#include "platform/sysop_console.h"

// Last: curses defines macros with common names.
#include <curses.h>

namespace vinylorn {
namespace {

// Long enough for the rest of a function key's sequence, short enough that a
// lone ESC is not felt.
constexpr int escapeDelayMilliseconds = 25;

// PC colour number (0-7) to the curses colour.
constexpr short cursesColourOfPc[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                       COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The terminal's own clear-screen string, without the padding delays
// ("$<50>") that only the slow terminals of old needed; empty when it has none.
std::string clearScreenText() {
  const char* clear = tigetstr("clear");
  // terminfo says "not a string capability" with the address -1.
  if (clear == nullptr || clear == reinterpret_cast<const char*>(-1)) return {};  // NOLINT(performance-no-int-to-ptr)
  std::string text(clear);
  for (std::size_t start = text.find("$<"); start != std::string::npos; start = text.find("$<", start)) {
    const std::size_t end = text.find('>', start);
    if (end == std::string::npos) break;
    text.erase(start, end - start + 1);
  }
  return text;
}

bool codesetIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// Only the character type: the glyphs go out as UTF-8 whatever the board's
// environment says, and number formatting stays in the C locale.
void useUtf8Output() {
  std::setlocale(LC_CTYPE, "");
  if (!codesetIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

std::string extendedKey(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

// The sequences of the sysop's keys that many terminals send whatever their
// TERM says (PuTTY, screen and tmux, the Linux console), so HOME and the
// F-keys work under a terminal description that names other ones.
void defineCommonKeySequences() {
  struct Sequence {
    const char* text;
    int key;
  };
  const Sequence sequences[] = {
      {"\x1b[1~", KEY_HOME},   {"\x1b[7~", KEY_HOME},  {"\x1b[H", KEY_HOME},   {"\x1bOH", KEY_HOME},
      {"\x1b[13~", KEY_F(3)},  {"\x1b[14~", KEY_F(4)}, {"\x1bOR", KEY_F(3)},   {"\x1bOS", KEY_F(4)},
      {"\x1b[[C", KEY_F(3)},   {"\x1b[[D", KEY_F(4)},  {"\x1b[[E", KEY_F(5)},  {"\x1b[15~", KEY_F(5)},
      {"\x1b[17~", KEY_F(6)},  {"\x1b[18~", KEY_F(7)}, {"\x1b[19~", KEY_F(8)}, {"\x1b[20~", KEY_F(9)},
      {"\x1b[21~", KEY_F(10)}, {"\x1b[A", KEY_UP},     {"\x1b[B", KEY_DOWN},   {"\x1b[C", KEY_RIGHT},
      {"\x1b[D", KEY_LEFT},    {"\x1bOA", KEY_UP},     {"\x1bOB", KEY_DOWN},   {"\x1bOC", KEY_RIGHT},
      {"\x1bOD", KEY_LEFT},
  };
  for (const auto& sequence : sequences) define_key(sequence.text, sequence.key);
}

std::string functionKeyCode(wint_t key) {
  struct Entry {
    wint_t key;
    int scanCode;
  };
  const Entry entries[] = {
      {static_cast<wint_t>(KEY_F(3)), scan::f3},
      {static_cast<wint_t>(KEY_F(4)), scan::f4},
      {static_cast<wint_t>(KEY_F(5)), scan::f5},
      {static_cast<wint_t>(KEY_F(6)), scan::f6},
      {static_cast<wint_t>(KEY_F(7)), scan::f7},
      {static_cast<wint_t>(KEY_F(8)), scan::f8},
      {static_cast<wint_t>(KEY_F(9)), scan::f9},
      {static_cast<wint_t>(KEY_F(10)), scan::f10},
      {KEY_UP, scan::up},
      {KEY_DOWN, scan::down},
      {KEY_LEFT, scan::left},
      {KEY_RIGHT, scan::right},
      {KEY_HOME, scan::home},
  };
  for (const auto& entry : entries) {
    if (entry.key == key) return extendedKey(entry.scanCode);
  }
  if (key == KEY_ENTER) return "\r";
  if (key == KEY_BACKSPACE) return "\b";
  return {};
}

class CursesConsole final : public SysopConsole {
 public:
  CursesConsole(int descriptor, FILE* input, FILE* output, SCREEN* screen, MonotonicClock& clock)
      : descriptor_(descriptor), input_(input), output_(output), screen_(screen), clock_(clock) {
    window_ = stdscr;
    raw();
    noecho();
    nonl();
    intrflush(window_, FALSE);
    keypad(window_, TRUE);
    defineCommonKeySequences();
    nodelay(window_, TRUE);
    set_escdelay(escapeDelayMilliseconds);
    setUpColours();
  }

  ~CursesConsole() override {
    set_term(screen_);
    endwin();
    delscreen(screen_);
    leaveLastScreen();
    std::fclose(input_);
    std::fclose(output_);
  }

  CursesConsole(const CursesConsole&) = delete;
  CursesConsole& operator=(const CursesConsole&) = delete;

  bool hasTerminal() const override { return true; }

  // Once curses ends, the terminal shows what it showed before the door; the
  // caller's part of the last screen is left below it, as a DOS program
  // leaves its screen, so the sysop can read how the run ended.
  void leaveLastScreen() {
    if (drawnGeneration_ == 0 || lost_) return;
    std::vector<std::string> lines;
    std::size_t lastFilled = 0;
    for (int row = 1; row <= 23; ++row) {
      std::string line;
      std::size_t used = 0;
      for (int column = 1; column <= LocalScreen::columns; ++column) {
        auto character = static_cast<unsigned char>(drawn_[(row - 1) * LocalScreen::columns + column - 1] & 0xFF);
        line += cp437::glyphUtf8(character);
        if (character != ' ' && character != 0) used = line.size();
      }
      line.resize(used);
      if (used > 0) lastFilled = lines.size() + 1;
      lines.push_back(std::move(line));
    }
    for (std::size_t i = 0; i < lastFilled; ++i) std::fprintf(output_, "%s\n", lines[i].c_str());
    std::fflush(output_);
  }

  void update(const LocalScreen& screen, bool force) override {
    if (suspended_ || lost_) return;
    if (!fullRedraw_ && screen.generation() == drawnGeneration_) return;
    const std::chrono::milliseconds now = clock_.elapsed();
    if (!force && lastFrame_ && now - *lastFrame_ < consoleFrameInterval) return;
    set_term(screen_);
    draw(screen);
    lastFrame_ = now;
    drawnGeneration_ = screen.generation();
  }

  int pollDescriptor() const override { return lost_ ? -1 : descriptor_; }
  bool terminalLost() const override { return lost_; }

  std::string readKey() override {
    if (suspended_ || lost_) return {};
    set_term(screen_);
    wint_t key = 0;
    for (;;) {
      int kind = wget_wch(window_, &key);
      if (kind == ERR) {
        noticeHangUp();
        return {};
      }
      std::string code = kind == KEY_CODE_YES ? specialKey(key) : characterKey(key);
      if (!code.empty()) return code;
    }
  }

  void flushKeys() override {
    if (suspended_) return;
    set_term(screen_);
    flushinp();
    wint_t key = 0;
    while (wget_wch(window_, &key) != ERR) {
    }
  }

  // The child starts on a cleared screen: leaving curses brings back what the
  // terminal showed before the door.
  void suspend() override {
    if (suspended_) return;
    set_term(screen_);
    def_prog_mode();
    endwin();
    std::fputs(clearScreenText().c_str(), output_);
    std::fflush(output_);
    suspended_ = true;
  }

  void resume() override {
    if (!suspended_) return;
    set_term(screen_);
    reset_prog_mode();
    suspended_ = false;
    clearok(curscr, TRUE);
    wrefresh(window_);
    fullRedraw_ = true;
  }

  int terminalDescriptor() const override { return descriptor_; }

 private:
  enum class ColourModel { Sixteen, EightBold, None };

  void setUpColours() {
    if (!has_colors() || start_color() == ERR) return;
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      colourModel_ = ColourModel::Sixteen;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colourModel_ = ColourModel::EightBold;
    } else {
      return;
    }
    int foregrounds = colourModel_ == ColourModel::Sixteen ? 16 : 8;
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < foregrounds; ++foreground) {
        short pair = pairOf(foreground, background);
        if (pair == 0) continue;
        short colour = static_cast<short>(cursesColourOfPc[foreground & 7] + (foreground & 8));
        init_pair(pair, colour, cursesColourOfPc[background]);
      }
    }
  }

  // Grey on black is pair 0, the terminal's default made grey on black.
  short pairOf(int foreground, int background) const {
    int foregrounds = colourModel_ == ColourModel::Sixteen ? 16 : 8;
    return static_cast<short>(background * foregrounds + (foreground ^ 7));
  }

  void cellRendition(std::uint8_t attribute, attr_t& attributes, short& pair) const {
    int foreground = attribute & 0x0F;
    int background = (attribute >> 4) & 0x07;
    attributes = (attribute & 0x80) ? A_BLINK : A_NORMAL;
    pair = 0;
    switch (colourModel_) {
      case ColourModel::Sixteen:
        pair = pairOf(foreground, background);
        break;
      case ColourModel::EightBold:
        pair = pairOf(foreground & 7, background);
        if (foreground & 8) attributes |= A_BOLD;
        break;
      case ColourModel::None:
        if (foreground & 8) attributes |= A_BOLD;
        if (background != 0) attributes |= A_REVERSE;
        break;
    }
  }

  void drawCell(int row, int column, LocalScreen::Cell cell) {
    wchar_t text[2] = {static_cast<wchar_t>(cp437::toUnicode(static_cast<unsigned char>(cell & 0xFF))), L'\0'};
    attr_t attributes = A_NORMAL;
    short pair = 0;
    cellRendition(static_cast<std::uint8_t>(cell >> 8), attributes, pair);
    cchar_t glyph;
    setcchar(&glyph, text, attributes, pair, nullptr);
    // The bottom-right cell reports an error (the cursor cannot advance) yet is drawn.
    mvwadd_wch(window_, row - 1, column - 1, &glyph);
  }

  void draw(const LocalScreen& screen) {
    int height = std::min(LINES, LocalScreen::rows);
    int width = std::min(COLS, LocalScreen::columns);
    for (int row = 1; row <= height; ++row) {
      for (int column = 1; column <= width; ++column) {
        auto at = static_cast<std::size_t>((row - 1) * LocalScreen::columns + (column - 1));
        LocalScreen::Cell cell = screen.cells()[at];
        if (!fullRedraw_ && drawn_[at] == cell) continue;
        drawCell(row, column, cell);
        drawn_[at] = cell;
      }
    }
    fullRedraw_ = false;
    placeCursor(screen, height, width);
    wnoutrefresh(window_);
    doupdate();
  }

  void placeCursor(const LocalScreen& screen, int height, int width) {
    bool visible = screen.cursorVisible() && screen.cursorRow() <= height && screen.cursorColumn() <= width;
    if (visible) wmove(window_, screen.cursorRow() - 1, screen.cursorColumn() - 1);
    if (visible != cursorShown_) {
      curs_set(visible ? 1 : 0);
      cursorShown_ = visible;
    }
  }

  std::string specialKey(wint_t key) {
    if (key == KEY_RESIZE) {
      fullRedraw_ = true;
      return {};
    }
    return functionKeyCode(key);
  }

  // A terminal that hangs up stays readable for ever; its descriptor must
  // leave the door's wait, or an idle door would spin.
  void noticeHangUp() {
    pollfd state{descriptor_, POLLIN, 0};
    if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLHUP | POLLERR | POLLNVAL))) lost_ = true;
  }

  // Alt-X and Alt-N arrive as ESC and the letter.
  std::string escapeKey() {
    wint_t next = 0;
    int kind = wget_wch(window_, &next);
    if (kind == OK) {
      if (next == L'x' || next == L'X') return extendedKey(scan::altX);
      if (next == L'n' || next == L'N') return extendedKey(scan::altN);
      if (next == L'[' || next == L'O') return skipUnknownSequence(next);
      unget_wch(static_cast<wchar_t>(next));
    } else if (kind == KEY_CODE_YES) {
      ungetch(static_cast<int>(next));
    }
    return "\x1b";
  }

  // A key whose sequence no description knows is no key: its rest is not
  // typed into the caller's reply.
  std::string skipUnknownSequence(wint_t introducer) {
    wint_t next = 0;
    while (wget_wch(window_, &next) == OK) {
      if (introducer == L'O' || (next >= 0x40 && next <= 0x7E)) break;
    }
    return {};
  }

  std::string characterKey(wint_t key) {
    // A lone NUL would read as the first half of an extended key.
    if (key == 0) return {};
    if (key == 0x1B) return escapeKey();
    if (key == L'\r' || key == L'\n') return "\r";
    if (key == 0x7F || key == L'\b') return "\b";
    auto byte = cp437::fromUnicode(static_cast<char32_t>(key));
    if (!byte) return {};
    return std::string(1, static_cast<char>(*byte));
  }

  int descriptor_;
  FILE* input_;
  FILE* output_;
  SCREEN* screen_;
  MonotonicClock& clock_;
  WINDOW* window_ = nullptr;
  ColourModel colourModel_ = ColourModel::None;
  LocalScreen::Cells drawn_{};
  std::uint64_t drawnGeneration_ = 0;
  bool lost_ = false;
  bool fullRedraw_ = true;
  bool cursorShown_ = true;
  bool suspended_ = false;
  std::optional<std::chrono::milliseconds> lastFrame_;
};

}  // namespace

std::unique_ptr<SysopConsole> makeCursesConsole(const std::string& terminalPath, MonotonicClock& clock) {
  const std::string path = terminalPath.empty() ? "/dev/tty" : terminalPath;
  FileDescriptor terminal(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!terminal) throwFileFailure(errno, 0, "open terminal", path);
  if (!::isatty(terminal.get())) throw Failure(code::deviceUnavailable, 0, path + " is not a terminal");
  FileDescriptor reading(::fcntl(terminal.get(), F_DUPFD_CLOEXEC, 0));
  if (!reading) throwFileFailure(errno, 0, "open terminal", path);
  const int descriptor = terminal.get();
  FILE* output = ::fdopen(descriptor, "w");
  if (!output) throwFileFailure(errno, 0, "open terminal", path);
  terminal.release();  // the stream closes it now
  FILE* input = ::fdopen(reading.get(), "r");
  if (!input) {
    const int saved = errno;
    std::fclose(output);
    throwFileFailure(saved, 0, "open terminal", path);
  }
  reading.release();
  useUtf8Output();
  SCREEN* screen = newterm(nullptr, output, input);
  if (!screen) {
    std::fclose(input);
    std::fclose(output);
    const char* type = std::getenv("TERM");
    throw Failure(code::deviceUnavailable, 0,
                  std::string("unknown terminal type ") + (type ? type : "(TERM not set)") + " on " + path);
  }
  return std::make_unique<CursesConsole>(descriptor, input, output, screen, clock);
}

}  // namespace vinylorn
