// The sysop's side of the door: a terminal that shows the local screen and a
// keyboard whose keys become DOS key codes. Headless, both are absent.
#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace vinylorn {

class LocalScreen;
class MonotonicClock;

// How often a terminal that watches the local screen is drawn at most, so
// output speed never depends on it.
inline constexpr std::chrono::milliseconds consoleFrameInterval{33};

// Extended keys arrive as code 0 followed by the PC scan code.
namespace scan {
inline constexpr int f3 = 0x3D, f4 = 0x3E, f5 = 0x3F, f6 = 0x40, f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44,
                     home = 0x47, up = 0x48, left = 0x4B, right = 0x4D, down = 0x50, altX = 0x2D, altN = 0x31;
}

class SysopConsole {
 public:
  virtual ~SysopConsole() = default;
  // False when headless: no terminal, no keyboard.
  virtual bool hasTerminal() const = 0;
  // Brings the terminal up to date with the screen; at a bounded frame rate
  // unless forced, so output speed never depends on the sysop's terminal.
  virtual void update(const LocalScreen& screen, bool force) = 0;
  // Readable when a key may be waiting; -1 when there is no keyboard.
  virtual int pollDescriptor() const = 0;
  // One key without waiting: empty when none, one character for a normal
  // key, "\0" + scan code for an extended key.
  virtual std::string readKey() = 0;
  // Discards every waiting key.
  virtual void flushKeys() = 0;
  // Hands the terminal, cleared, to a child (the sysop's shell) and takes it
  // back.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // The terminal's descriptor for a child's standard streams; -1 headless.
  virtual int terminalDescriptor() const = 0;
  // True once the terminal has gone (its window closed, the line hung up).
  // The console then draws nothing and offers no keys or descriptor.
  virtual bool terminalLost() const { return false; }
};

std::unique_ptr<SysopConsole> makeHeadlessConsole();
// ncursesw on the named terminal; an empty name is the controlling terminal
// (/dev/tty). Its frames are timed on clock. Throws Failure when it cannot
// be opened.
std::unique_ptr<SysopConsole> makeCursesConsole(const std::string& terminalPath, MonotonicClock& clock);

}  // namespace vinylorn
