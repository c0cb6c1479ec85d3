// The screen file the output benchmarks send: CP437 art as BBS screens have
// it, colour changes, blocks and text, a line after line of it.
#pragma once

#include <cstddef>
#include <string>

namespace vinylorn::bench {

constexpr std::size_t screenSize = 1 << 20;

inline std::string screenFile() {
  const std::string line =
      "\x1b[1;33;40m\xDB\xDB\xB2\xB2\xB1\xB0 \x1b[0;36;40mVinylorn \x1b[1;37;44m Top of the charts \x1b[0m"
      " \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4 \xFE \xFE \xFE\r\n";
  std::string text;
  while (text.size() < screenSize) text += line;
  text.resize(screenSize);
  return text;
}

// size bytes of the same art (at most screenSize), with 0xFF, the blank
// of CP437 art that telnet doubles, in place of a text byte about one byte
// in oneIn; escape sequences and line ends stay whole.
inline std::string screenFile(std::size_t size, std::size_t oneIn) {
  std::string text = screenFile();
  text.resize(size);
  bool inSequence = false;
  std::size_t sinceLast = 0;
  for (char& byte : text) {
    ++sinceLast;
    if (byte == '\x1b') {
      inSequence = true;
    } else if (inSequence) {
      inSequence = !((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'));
    } else if (byte != '\r' && byte != '\n' && sinceLast >= oneIn) {
      byte = '\xFF';
      sinceLast = 0;
    }
  }
  return text;
}

}  // namespace vinylorn::bench
