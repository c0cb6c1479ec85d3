// The telnet server side fed whatever a caller's client sends, split at any
// byte: commands, broken sub-negotiations, floods of option requests. The
// data never grows beyond what came in, and the replies stay bounded. The
// same bytes sent in blocks are escaped as when sent in one piece, and as
// the plain reading of the rules, a byte at a time, escapes them, in
// binary mode and outside it, by each step of the escape the processor has.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/telnet_codec.h"
#include "platform/telnet_escape.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// IAC doubled; outside binary mode a CR that no LF follows gets a NUL.
std::string escapedByteByByte(std::string_view text, bool binary) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\xFF') {
      out += '\xFF';
    } else if (text[i] == '\r' && !binary && (i + 1 == text.size() || text[i + 1] != '\n')) {
      out += '\0';
    }
  }
  return out;
}

void agreeBinary(vinylorn::TelnetCodec& codec) {
  std::string ignored;
  codec.receive(std::string_view("\xFF\xFD\x00", 3), ignored);
  codec.takeOutput();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vinylorn::fuzzing::FuzzInput input(data, size);
  const bool binary = input.byte() & 1;
  vinylorn::TelnetCodec codec;
  codec.start();
  std::string received;
  std::size_t replies = codec.takeOutput().size();
  const std::vector<std::string_view> pieces = input.chunks();
  vinylorn::TelnetCodec whole, blocks;
  if (binary) {
    agreeBinary(whole);
    agreeBinary(blocks);
  }
  std::string all, inBlocks;
  for (std::string_view piece : pieces) {
    all += piece;
    const std::size_t before = inBlocks.size();
    const bool unchanged = blocks.passesUnchanged(piece);
    blocks.sendTo(piece, inBlocks);
    if (unchanged && std::string_view(inBlocks).substr(before) != piece) std::abort();
  }
  blocks.endText(inBlocks);
  whole.send(all);
  if (whole.takeOutput() != inBlocks) std::abort();
  const std::string expected = escapedByteByByte(all, binary);
  if (inBlocks != expected) std::abort();
  // Each step the processor has, on the whole text (without a CR waiting
  // at its end, which endText completes).
  using vinylorn::EscapeStep;
  for (EscapeStep step : {EscapeStep::oneByte, EscapeStep::sixteenBytes, EscapeStep::thirtyTwoBytes}) {
    if (!vinylorn::processorHas(step)) continue;
    std::string out(vinylorn::escapedRoom(all.size()), '?');
    bool waitingCr = false;
    char* end = vinylorn::escapeTelnet(step, all.data(), all.data() + all.size(), out.data(), binary, waitingCr);
    if (waitingCr) *end++ = '\0';
    if (std::string_view(out.data(), static_cast<std::size_t>(end - out.data())) != expected) std::abort();
  }
  for (std::string_view piece : pieces) {
    codec.receive(piece, received);
    replies += codec.takeOutput().size();
    codec.send(piece);
    const std::string sent = codec.takeOutput();
    // Output escaping at most doubles each byte (IAC) and adds NUL after CR.
    if (sent.size() > 2 * piece.size() + 64) std::abort();
  }
  if (received.size() > size) std::abort();
  // Each request gets one answer at most: three bytes per three bytes in.
  if (replies > 3 * size + 64) std::abort();
  if (auto window = codec.windowSize(); window && (window->first < 0 || window->second < 0)) std::abort();
  return 0;
}
