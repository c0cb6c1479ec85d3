#include "platform/utf8_port.h"

#include <optional>

#include "core/cp437.h"
#include "core/utf8.h"

namespace vinylorn {
namespace {

// Controls the caller's terminal acts on stay controls; every other byte
// below 32 (and 127) is a picture on a PC screen, so it goes as its glyph.
bool terminalControl(unsigned char byte) {
  switch (byte) {
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 27:
      return true;
    default:
      return false;
  }
}

int keyOf(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<int>(codePoint);
  const std::optional<unsigned char> byte = cp437::printableFromUnicode(codePoint);
  return byte ? *byte : keyWithoutCp437Form;
}

}  // namespace

std::string cp437ForUtf8Terminal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  // Bytes that pass as they are go in runs, one append each.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if ((byte >= 32 && byte < 127) || terminalControl(byte)) continue;
    out.append(text.substr(run, i - run));
    out += cp437::glyphUtf8(byte);
    run = i + 1;
  }
  out.append(text.substr(run));
  return out;
}

void Utf8Port::sendText(std::string_view text) { inner_->sendText(cp437ForUtf8Terminal(text)); }

void Utf8Port::purgeInput() {
  inner_->purgeInput();
  pending_.clear();
  decoded_.clear();
}

void Utf8Port::decodeWaiting() {
  // Only as far as the next key, so a flood of input is never held twice.
  while (decoded_.empty() && inner_->dataWaiting()) {
    const int c = inner_->readChar();
    if (c == 0) continue;
    pending_ += static_cast<char>(c);
    // A character split across reads waits for its rest; a refused part
    // leaves the bytes after it to be read again.
    while (!pending_.empty()) {
      const utf8::Decoded decoded = utf8::decodeFirst(pending_);
      if (decoded.kind == utf8::Decoded::Kind::Incomplete) break;
      decoded_.push_back(decoded.kind == utf8::Decoded::Kind::Character ? keyOf(decoded.codePoint)
                                                                        : keyWithoutCp437Form);
      pending_.erase(0, decoded.length);
    }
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
