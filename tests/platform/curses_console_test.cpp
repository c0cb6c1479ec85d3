// The curses console on a pseudo-terminal: what it draws is read back through
// pyte, a real terminal emulator, and keys are typed into the terminal's side.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/failure.h"
#include "core/text.h"
#include "platform/local_screen.h"
#include "platform/sysop_console.h"
#include "testkit/temp_dir.h"
#include "tests/support/fakes.h"
#include "tests/support/pseudo_terminal.h"

namespace vinylorn {
namespace {

using namespace std::chrono_literals;
using testing::FakeMonotonicClock;

using testing::PseudoTerminal;
// Drawing never waits for the test to read the terminal.
constexpr auto readAlways = PseudoTerminal::Reading::Always;

// Gives each test a known TERM and puts the old value back afterwards, since the environment is
// shared by the whole process and curses chooses its terminal description from it.
class CursesConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* term = std::getenv("TERM")) savedTerm_ = term;
    ::setenv("TERM", "xterm-256color", 1);
  }
  void TearDown() override {
    if (savedTerm_) {
      ::setenv("TERM", savedTerm_->c_str(), 1);
    } else {
      ::unsetenv("TERM");
    }
  }

  // Frame pacing runs on this clock, so a test advances it by hand; the sleeps in the tests only
  // give the pseudo-terminal real time to pass bytes on.
  FakeMonotonicClock clock_;

  // Reads a key, giving the terminal a moment to deliver it.
  static std::string nextKey(SysopConsole& console) {
    // Up to 100 waits of 20 ms give a key about two seconds. readKey is called whatever poll
    // returned, so a key that becomes ready without new bytes, such as a lone ESC, is still picked
    // up.
    for (int i = 0; i < 100; ++i) {
      pollfd p{console.pollDescriptor(), POLLIN, 0};
      ::poll(&p, 1, 20);
      std::string key = console.readKey();
      if (!key.empty()) return key;
    }
    // No key came in time; the caller's comparison with the expected key then fails.
    return {};
  }

  // Empty when TERM was not set at all, in which case TearDown removes it instead of leaving an
  // empty value.
  std::optional<std::string> savedTerm_;
};

// The terminal's rows as pyte shows them after `output`, then "fg bg bold"
// of each asked cell (0-based row, column), then the cursor "row column".
std::vector<std::string> emulate(const std::string& output, int rows, int columns,
                                 const std::vector<std::pair<int, int>>& cells) {
  testing::TempDir dir;
  auto bytesPath = dir.path() / "output.bin";
  // The stream is a temporary, closed at the end of the statement, so the bytes are on disk before
  // the script reads them.
  std::ofstream(bytesPath, std::ios::binary) << output;
  auto scriptPath = dir.path() / "emulate.py";
  // pyte takes the bright colours 90-97 for bold; xterm does not.
  std::ofstream(scriptPath) << R"(import sys, pyte
bright = dict(zip(range(90, 98), 'darkgrey brightred brightgreen yellow brightblue '
                                 'brightmagenta brightcyan brightwhite'.split()))
class Xterm(pyte.Screen):
    def select_graphic_rendition(self, *attrs, **options):
        rest = [a for a in attrs if a not in bright]
        if rest or len(rest) == len(attrs):
            super().select_graphic_rendition(*rest, **options)
        for a in attrs:
            if a in bright:
                self.cursor.attrs = self.cursor.attrs._replace(fg=bright[a])
rows, columns = int(sys.argv[2]), int(sys.argv[3])
screen = Xterm(columns, rows)
pyte.ByteStream(screen).feed(open(sys.argv[1], 'rb').read())
for line in screen.display:
    print(line.rstrip())
for cell in sys.argv[4:]:
    r, c = map(int, cell.split(','))
    ch = screen.buffer[r][c]
    print(ch.fg, ch.bg, ch.bold)
print(screen.cursor.y, screen.cursor.x)
)";
  std::string command = "/usr/bin/python3 " + scriptPath.string() + " " + bytesPath.string() + " " +
                        std::to_string(rows) + " " + std::to_string(columns);
  // Each cell becomes one argument such as "24,74", which the script splits at the comma. Results
  // come back in the order asked.
  for (auto [r, c] : cells) command += " " + std::to_string(r) + "," + std::to_string(c);
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  // If the shell cannot be started the result is empty, and if the script fails it is short.
  // Callers therefore check the size before they index into the lines.
  if (!pipe) return lines;
  std::string all;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) all.append(buffer, n);
  ::pclose(pipe);
  std::istringstream in(all);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The exit status is zero only if python3 starts and the import succeeds, so a missing interpreter
// skips the tests too.
bool havePyte() { return std::system("/usr/bin/python3 -c 'import pyte' 2>/dev/null") == 0; }

TEST_F(CursesConsoleTest, DrawsCp437GlyphsInPcColoursWithTheCursorInPlace) {
  if (!havePyte()) GTEST_SKIP() << "python3-pyte is not installed";
  struct Case {
    const char* term;
    // "fg bg bold" of 14 on 1, 4 on 7, 8 on 0, 0 on 7 and 7 on 0.
    std::vector<std::string> colours;
  };
  // The two terminals show bright colours differently. With 256 colours, 14 has a colour of its
  // own and arrives as yellow without bold; with the eight of plain xterm it is colour 6 plus
  // bold, which pyte calls brown, and 8 on 0 becomes bold black.
  const Case cases[] = {
      {"xterm-256color",
       {"yellow blue False", "red white False", "darkgrey black False", "black white False", "white black False"}},
      {"xterm", {"brown blue True", "red white False", "black black True", "black white False", "white black False"}},
  };
  LocalScreen screen;
  // Sequence positions count from 1 and the cells asked of pyte from 0. The first row holds nine
  // characters: the block at 0 is 14 on 1, the smiley at 6 is 7 on 0 after the reset, and the
  // shade at 8 is 4 on 7. The "g" written at 10;20 is cell 9,19.
  screen.write("\x1b[1;1H\x1b[1;33;44m\xDB\xFE Hi\x1b[0m \x01\x18\x1b[0;31;47m\xB0\x1b[0m");
  screen.write("\x1b[25;75H\x1b[0;30;47m12:34\x1b[0m\x1b[10;20H\x1b[1;30;40mgrey");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.term);
    ::setenv("TERM", c.term, 1);
    // The console is opened after TERM is set and anew for each case, so that it draws with that
    // case's terminal description.
    PseudoTerminal terminal(25, 80, readAlways);
    auto console = makeCursesConsole(terminal.path(), clock_);
    EXPECT_TRUE(console->hasTerminal());
    console->update(screen, true);
    ASSERT_TRUE(terminal.waitFor("12:34"));
    // The awaited text may arrive before the end of the output, such as the final cursor move, so
    // the rest gets a moment to come in.
    std::this_thread::sleep_for(50ms);
    auto lines = emulate(terminal.received(), 25, 80, {{0, 0}, {0, 8}, {9, 19}, {24, 74}, {0, 6}});
    // 25 screen rows, five cells and the cursor line. The indexing below relies on all of them
    // being there.
    ASSERT_EQ(lines.size(), 25u + 5u + 1u);
    EXPECT_EQ(lines[0], "\u2588\u25A0 Hi \u263A\u2191\u2591");
    EXPECT_EQ(lines[9], std::string(19, ' ') + "grey");
    EXPECT_EQ(lines[24], std::string(74, ' ') + "12:34");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 25, lines.begin() + 30), c.colours);
  }
}

TEST_F(CursesConsoleTest, PlacesAndHidesTheCursor) {
  if (!havePyte()) GTEST_SKIP() << "python3-pyte is not installed";
  PseudoTerminal terminal(25, 80, readAlways);
  LocalScreen screen;
  screen.write("\x1b[10;24Hmark");
  auto console = makeCursesConsole(terminal.path(), clock_);
  console->update(screen, true);
  ASSERT_TRUE(terminal.waitFor("mark"));
  std::this_thread::sleep_for(50ms);
  auto lines = emulate(terminal.received(), 25, 80, {});
  ASSERT_FALSE(lines.empty());
  // "mark" fills columns 24 to 27 of row 10, which leaves the cursor at column 28, or 9 27 counted
  // from 0.
  EXPECT_EQ(lines.back(), "9 27");

  // Dropping the earlier output makes sure that the hide sequence comes from the second update. No
  // cell has changed by then, so a change of the cursor alone must be enough to draw.
  terminal.clearReceived();
  screen.setCursorVisible(false);
  console->update(screen, true);
  EXPECT_TRUE(terminal.waitFor("\x1b[?25l"));
}

TEST_F(CursesConsoleTest, DrawsOnlyChangesAndOnlyWhenTheScreenChanged) {
  PseudoTerminal terminal(25, 80, readAlways);
  LocalScreen screen;
  screen.write("first line");
  auto console = makeCursesConsole(terminal.path(), clock_);
  console->update(screen, true);
  ASSERT_TRUE(terminal.waitFor("first line"));
  std::this_thread::sleep_for(50ms);
  terminal.clearReceived();

  // Forcing an update lifts the frame limit but not the comparison with what is already shown, so
  // an unchanged screen sends no bytes at all.
  console->update(screen, true);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(terminal.received(), "");

  screen.write("\x1b[5;1H\x1b[5mblinking");
  console->update(screen, true);
  ASSERT_TRUE(terminal.waitFor("blinking"));
  std::string drawn = terminal.received();
  EXPECT_EQ(drawn.find("first line"), std::string::npos);
  // The 5 for blink must stand as a parameter of its own: "[5m" and "[0;5m" match, "[25m" does
  // not.
  EXPECT_TRUE(std::regex_search(drawn, std::regex("\x1b\\[([0-9;]*;)?5[;m]"))) << drawn;
}

TEST_F(CursesConsoleTest, UnforcedUpdatesDrawAtMostOnceAFrameOnTheGivenClock) {
  PseudoTerminal terminal(25, 80, readAlways);
  LocalScreen screen;
  screen.write("first");
  auto console = makeCursesConsole(terminal.path(), clock_);
  // The first update draws at once even unforced, because no earlier frame holds it back.
  console->update(screen, false);
  ASSERT_TRUE(terminal.waitFor("first"));

  screen.write(" second");
  // One millisecond short of the interval nothing may be drawn; the further millisecond below
  // reaches it exactly, and that is enough.
  clock_.advance(consoleFrameInterval - 1ms);
  console->update(screen, false);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(terminal.received().find("second"), std::string::npos);

  clock_.advance(1ms);
  // Nothing was written since the update that was held back, so the change must have stayed
  // pending and not been lost.
  console->update(screen, false);
  EXPECT_TRUE(terminal.waitFor("second"));
}

TEST_F(CursesConsoleTest, LeavesTheLastScreenBehindWhenItEnds) {
  PseudoTerminal terminal(25, 80, readAlways);
  LocalScreen screen;
  screen.write("\x1b[2;1H\xDB Returning you to DOS\x1b[24;1Hstatus row");
  {
    auto console = makeCursesConsole(terminal.path(), clock_);
    console->update(screen, true);
    ASSERT_TRUE(terminal.waitFor("status row"));  // the last row drawn
    std::this_thread::sleep_for(50ms);
    // What is received from here on comes from the console's destructor, which runs at the closing
    // brace.
    terminal.clearReceived();
  }
  // The screen is left as ordinary text with line ends, so it stays readable once curses has gone.
  ASSERT_TRUE(terminal.waitFor("\u2588 Returning you to DOS\r\n"));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(terminal.received().find("status row"), std::string::npos);  // the sysop's rows stay behind
}

TEST_F(CursesConsoleTest, AHungUpTerminalIsLostAndLeavesTheWait) {
  auto terminal = std::make_unique<PseudoTerminal>(25, 80, readAlways);
  auto console = makeCursesConsole(terminal->path(), clock_);
  EXPECT_FALSE(console->terminalLost());
  EXPECT_GE(console->pollDescriptor(), 0);
  terminal->hangUp();
  // Reading a key is where the hang-up gets noticed. It returns no key and does not throw, and the
  // checks below depend on this call having been made.
  EXPECT_EQ(console->readKey(), "");
  EXPECT_TRUE(console->terminalLost());
  // poll skips negative descriptors, so a caller can keep the console in its wait without being
  // woken over and over by the dead terminal.
  EXPECT_EQ(console->pollDescriptor(), -1);
  EXPECT_EQ(console->readKey(), "");
  LocalScreen screen;
  // Updating a lost console must simply return; the test passes if nothing is thrown.
  console->update(screen, true);
}

TEST_F(CursesConsoleTest, DrawsWhatFitsOnASmallTerminal) {
  PseudoTerminal terminal(10, 40, readAlways);
  LocalScreen screen;
  screen.write("\x1b[5;30Hvisible part and more\x1b[20;1Hbelow");
  auto console = makeCursesConsole(terminal.path(), clock_);
  console->update(screen, true);
  ASSERT_TRUE(terminal.waitFor("visible"));
  std::this_thread::sleep_for(50ms);
  std::string drawn = terminal.received();
  // Column 30 to column 40 leaves room for 11 characters, exactly "visible par". Text past the
  // right edge is cut and not wrapped, and row 20 lies below the ten rows there are.
  EXPECT_NE(drawn.find("visible par"), std::string::npos);
  EXPECT_EQ(drawn.find("visible part"), std::string::npos);
  EXPECT_EQ(drawn.find("below"), std::string::npos);
}

TEST_F(CursesConsoleTest, KeysBecomeDosKeyCodes) {
  struct Case {
    std::string typed;
    std::vector<std::string> keys;
  };
  const std::string none;
  // Extended keys are a NUL followed by a scan code, and Alt-X gives the same code in either case.
  // An ESC before a letter without a mapping stays a key of its own, as with "q". UTF-8 is turned
  // into CP437, so é becomes 0x82, while the euro sign has no place there and yields nothing. A
  // typed NUL is dropped, as it would read as the start of an extended key.
  const Case cases[] = {
      {"\x1bOA", {std::string{'\0', 0x48}}},
      {"\x1bOB\x1bOD\x1bOC", {std::string{'\0', 0x50}, std::string{'\0', 0x4B}, std::string{'\0', 0x4D}}},
      {"\x1bOH", {std::string{'\0', 0x47}}},
      {"\x1bOR", {std::string{'\0', 0x3D}}},
      {"\x1b[20~\x1b[21~", {std::string{'\0', 0x43}, std::string{'\0', 0x44}}},
      {"\x1bx", {std::string{'\0', 0x2D}}},
      {"\x1bX", {std::string{'\0', 0x2D}}},
      {"\x1bn", {std::string{'\0', 0x31}}},
      {"\x1b", {"\x1b"}},
      {"\x1bq", {"\x1b", "q"}},
      // What PuTTY, screen and tmux, the Linux console send under any TERM.
      {"\x1b[1~\x1b[H\x1b[7~", {std::string{'\0', 0x47}, std::string{'\0', 0x47}, std::string{'\0', 0x47}}},
      {"\x1b[13~\x1b[14~", {std::string{'\0', 0x3D}, std::string{'\0', 0x3E}}},
      {"\x1b[[C\x1b[A", {std::string{'\0', 0x3D}, std::string{'\0', 0x48}}},
      // Keys without a meaning here type nothing into the reply.
      {"\x1b[99~a", {"a"}},
      {"\x1b[1;2Pb", {"b"}},
      {"\x1bOjc", {"c"}},
      {"\r", {"\r"}},
      {"\x7f\b", {"\b", "\b"}},
      {"a\xC3\xA9\xE2\x82\xAC!", {"a", "\x82", "!"}},
      {std::string("\0\x03", 2), {"\x03"}},
  };
  // All cases share one console, so bytes left over from one would turn up as keys in the next.
  PseudoTerminal terminal(25, 80, readAlways);
  auto console = makeCursesConsole(terminal.path(), clock_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    terminal.type(c.typed);
    for (const auto& expected : c.keys) EXPECT_EQ(nextKey(*console), expected);
    // After a short wait no further key may appear, which catches sequences that leak their tail
    // as text.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(console->readKey(), none);
  }
}

TEST_F(CursesConsoleTest, FlushDiscardsWaitingKeys) {
  PseudoTerminal terminal(25, 80, readAlways);
  auto console = makeCursesConsole(terminal.path(), clock_);
  terminal.type("abc\x1bOA");
  pollfd p{console->pollDescriptor(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 2000), 1);
  // poll returns at the first byte, so the rest of the typed text gets time to arrive before the
  // flush. Otherwise late bytes would survive it.
  std::this_thread::sleep_for(30ms);
  console->flushKeys();
  EXPECT_EQ(console->readKey(), "");
  terminal.type("z");
  // Input must still work after the flush, and "z" must come first, without a remnant of the arrow
  // key's sequence.
  EXPECT_EQ(nextKey(*console), "z");
}

TEST_F(CursesConsoleTest, SuspendHandsBackACookedTerminalAndResumeRedrawsEverything) {
  PseudoTerminal terminal(25, 80, readAlways);
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal.slave(), &before), 0);
  LocalScreen screen;
  screen.write("kept on screen");
  {
    auto console = makeCursesConsole(terminal.path(), clock_);
    EXPECT_GE(console->terminalDescriptor(), 0);
    console->update(screen, true);
    ASSERT_TRUE(terminal.waitFor("kept on screen"));
    termios running{};
    ::tcgetattr(terminal.slave(), &running);
    // Terminal settings belong to the terminal and not to a descriptor, so the slave side shows
    // what the console has set: no line editing and no echo.
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u);

    terminal.clearReceived();
    console->suspend();
    // Leaving curses shows what the terminal held before; the child gets it cleared.
    ASSERT_TRUE(terminal.waitFor("\x1b[H\x1b[2J"));
    // Nothing may follow the clearing, or the child would start on a screen that is not empty.
    EXPECT_TRUE(endsWith(terminal.received(), "\x1b[H\x1b[2J")) << terminal.received();
    termios suspended{};
    ::tcgetattr(terminal.slave(), &suspended);
    EXPECT_EQ(suspended.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
    console->update(screen, true);

    std::this_thread::sleep_for(50ms);
    // A whole frame passes on the clock, so the frame limit cannot hold back the unforced update
    // after resume.
    clock_.advance(consoleFrameInterval);
    terminal.clearReceived();
    console->resume();
    // The screen is the same as before the suspend, yet all of it has to be drawn again, because
    // the child may have written over the terminal.
    console->update(screen, false);
    EXPECT_TRUE(terminal.waitFor("kept on screen"));
    termios resumed{};
    ::tcgetattr(terminal.slave(), &resumed);
    EXPECT_EQ(resumed.c_lflag & (ICANON | ECHO), 0u);
  }
  // Read after the console is destroyed: the input, output and local flags must all be back to
  // what they were before it opened.
  termios after{};
  ::tcgetattr(terminal.slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

TEST(CursesConsoleOpen, FailsClearlyOnSomethingThatIsNotATerminal) {
  FakeMonotonicClock clock;
  EXPECT_THROW(makeCursesConsole("/nonexistent/tty", clock), Failure);
  // Unlike the missing path, /dev/null can be opened, so this one must be refused for not being a
  // terminal.
  EXPECT_THROW(makeCursesConsole("/dev/null", clock), Failure);
}

TEST(HeadlessConsole, HasNoTerminalAndNoKeys) {
  auto console = makeHeadlessConsole();
  LocalScreen screen;
  console->update(screen, true);
  EXPECT_FALSE(console->hasTerminal());
  // Both descriptors are -1, which poll ignores, so a caller can treat this console like one with
  // a terminal.
  EXPECT_EQ(console->pollDescriptor(), -1);
  EXPECT_EQ(console->terminalDescriptor(), -1);
  EXPECT_EQ(console->readKey(), "");
}

}  // namespace
}  // namespace vinylorn
