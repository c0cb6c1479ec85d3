#include "platform/utf8_port.h"

#include "core/cp437.h"

namespace vinylorn {
namespace {

// Controls the caller's terminal acts on stay controls; every other byte
// below 32 (and 127) is a picture on a PC screen, so it goes as its glyph.
bool terminalControl(unsigned char byte) {
  switch (byte) {
    case 7: case 8: case 9: case 10: case 12: case 13: case 27: return true;
    default: return false;
  }
}

// Length of a UTF-8 character from its first byte; 0 for a byte that cannot start one.
std::size_t sequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

char32_t decode(std::string_view bytes) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  switch (bytes.size()) {
    case 1: return b(0);
    case 2: return (char32_t{b(0) & 0x1Fu} << 6) | (b(1) & 0x3Fu);
    case 3: return (char32_t{b(0) & 0x0Fu} << 12) | (char32_t{b(1) & 0x3Fu} << 6) | (b(2) & 0x3Fu);
    default:
      return (char32_t{b(0) & 0x07u} << 18) | (char32_t{b(1) & 0x3Fu} << 12) | (char32_t{b(2) & 0x3Fu} << 6) |
             (b(3) & 0x3Fu);
  }
}

}  // namespace

std::string cp437ForUtf8Terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 32 && byte < 127)
      out += c;
    else if (terminalControl(byte))
      out += c;
    else
      out += cp437::glyphUtf8(byte);
  }
  return out;
}

void Utf8Port::sendText(std::string_view text) { inner_->sendText(cp437ForUtf8Terminal(text)); }

void Utf8Port::purgeInput() {
  inner_->purgeInput();
  pending_.clear();
  decoded_.clear();
}

void Utf8Port::decodeWaiting() {
  while (inner_->dataWaiting()) {
    int c = inner_->readChar();
    if (c == 0) continue;
    auto byte = static_cast<unsigned char>(c);
    if (pending_.empty()) {
      if (sequenceLength(byte) == 0) continue;  // a stray continuation byte
    } else if ((byte & 0xC0) != 0x80) {
      pending_.clear();  // an unfinished character: drop it, start again here
      if (sequenceLength(byte) == 0) continue;
    }
    pending_ += static_cast<char>(byte);
    if (pending_.size() < sequenceLength(static_cast<unsigned char>(pending_[0]))) continue;
    if (auto mapped = cp437::fromUnicode(decode(pending_))) decoded_.push_back(*mapped);
    pending_.clear();
  }
}

bool Utf8Port::dataWaiting() {
  decodeWaiting();
  return !decoded_.empty();
}

int Utf8Port::readChar() {
  decodeWaiting();
  if (decoded_.empty()) return 0;
  int c = decoded_.front();
  decoded_.pop_front();
  return c;
}

}  // namespace vinylorn
