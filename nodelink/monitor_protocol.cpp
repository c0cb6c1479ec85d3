#include "nodelink/monitor_protocol.h"

#include "core/little_endian.h"
#include "platform/local_screen.h"

namespace vinylorn::wire {

namespace {

constexpr std::size_t cellBytes = 2;
constexpr std::size_t screenPayloadSize = LocalScreen::rows * LocalScreen::columns * cellBytes + 3;

bool knownType(char type) {
  switch (static_cast<MessageType>(type)) {
    case MessageType::Screen:
    case MessageType::Shell:
    case MessageType::Key:
    case MessageType::ShellEnded:
      return true;
  }
  return false;
}

}  // namespace

std::string encodeMessage(MessageType type, std::string_view payload) {
  std::string message(headerSize, '\0');
  message[0] = static_cast<char>(type);
  le::putInt32(message, 1, static_cast<std::int64_t>(payload.size()));
  message += payload;
  return message;
}

void MessageReader::feed(std::string_view bytes) {
  if (!broken_) buffer_ += bytes;
}

std::optional<Message> MessageReader::next() {
  if (broken_ || buffer_.size() < headerSize) return std::nullopt;
  const std::uint64_t length = le::getBytes(buffer_, 1, 4);
  if (!knownType(buffer_[0]) || length > largestPayload) {
    broken_ = true;
    buffer_.clear();
    return std::nullopt;
  }
  if (buffer_.size() < headerSize + length) return std::nullopt;
  Message message{static_cast<MessageType>(buffer_[0]), buffer_.substr(headerSize, length)};
  buffer_.erase(0, headerSize + length);
  return message;
}

std::string encodeScreen(const LocalScreen& screen) {
  std::string payload(screenPayloadSize, '\0');
  std::size_t at = 0;
  for (LocalScreen::Cell cell : screen.cells()) {
    le::putInt16(payload, at, cell);
    at += cellBytes;
  }
  payload[at] = static_cast<char>(screen.cursorRow());
  payload[at + 1] = static_cast<char>(screen.cursorColumn());
  payload[at + 2] = screen.cursorVisible() ? 1 : 0;
  return payload;
}

bool decodeScreen(std::string_view payload, LocalScreen& screen) {
  if (payload.size() != screenPayloadSize) return false;
  std::size_t at = 0;
  for (int row = 1; row <= LocalScreen::rows; ++row) {
    for (int column = 1; column <= LocalScreen::columns; ++column) {
      const auto cell = static_cast<std::uint16_t>(le::getBytes(payload, at, 2));
      screen.putCell(row, column, static_cast<unsigned char>(cell & 0xFF), static_cast<std::uint8_t>(cell >> 8));
      at += cellBytes;
    }
  }
  screen.setCursor(static_cast<unsigned char>(payload[at]), static_cast<unsigned char>(payload[at + 1]));
  screen.setCursorVisible(payload[at + 2] != 0);
  return true;
}

bool isKeyPayload(std::string_view payload) {
  if (payload.size() == 1) return payload[0] != '\0';
  return payload.size() == 2 && payload[0] == '\0' && payload[1] != '\0';
}

}  // namespace vinylorn::wire
