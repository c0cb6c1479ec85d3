// What a door and vinylorn-monitor say to each other over a node's monitor
// socket: messages of a type byte, a 32-bit little-endian payload length and
// the payload. The door sends its local screen and the request to run the
// sysop's shell; a monitor sends sysop keys and the end of that shell.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vinylorn {

class LocalScreen;

namespace wire {

enum class MessageType : char {
  Screen = 'S',      // door: the 25 rows, the cursor
  Shell = 'H',       // door: run the sysop's shell in the folder of the payload
  Key = 'K',         // monitor: one sysop key
  ShellEnded = 'E',  // monitor: that shell has ended
};

// Larger than any message either side sends (a screen, a folder path).
inline constexpr std::size_t largestPayload = 8192;
inline constexpr std::size_t headerSize = 5;

struct Message {
  MessageType type;
  std::string payload;
};

std::string encodeMessage(MessageType type, std::string_view payload);

// Cuts a byte stream into messages. A stream with an unknown type or an
// overlong payload is broken: nothing after it is read.
class MessageReader {
 public:
  void feed(std::string_view bytes);
  std::optional<Message> next();
  bool broken() const { return broken_; }

 private:
  std::string buffer_;
  bool broken_ = false;
};

// The screen's cells (character and attribute), the cursor and whether it shows.
std::string encodeScreen(const LocalScreen& screen);
// Puts a frame onto screen; false, and screen untouched, when it is none.
bool decodeScreen(std::string_view payload, LocalScreen& screen);

// A key as the sysop-key dispatch reads it: one character (not NUL), or NUL
// and a scan code.
bool isKeyPayload(std::string_view payload);

}  // namespace wire
}  // namespace vinylorn
