// The reading of the local screen's console stream that its fast paths
// share: the one reader of a control sequence, and searches over the bytes
// for LocalScreen::write: where the next sequence that places the cursor on
// another row stands, and the attribute that the colour sequences of a
// stretch leave.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/pc_colours.h"

namespace vinylorn::console {

inline constexpr unsigned char escape = 0x1B;
// A sequence with more parameter bytes than this is ignored.
inline constexpr std::size_t maxParameterBytes = 32;
// A parameter is read no larger than this.
inline constexpr int maxParameterValue = 9999;
// Parameters past this many are not read.
inline constexpr int mostParameters = 16;

// The bytes the stream acts on; every other byte is a glyph.
constexpr std::uint32_t controlBits = 1u << '\r' | 1u << '\n' | 1u << '\b' | 1u << '\a' | 1u << '\t' | 1u << escape;
constexpr bool isControl(unsigned char byte) { return byte < 32 && ((controlBits >> byte) & 1u) != 0; }

// Inside a sequence: parameter (and intermediate) bytes, then one final
// byte; any other byte breaks the sequence off. Only parameters of digits
// and ';' are plain, and only plain ones are acted on.
constexpr bool isParameterByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
constexpr bool isFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }
constexpr bool isPlainParameterByte(unsigned char byte) { return (byte >= '0' && byte <= '9') || byte == ';'; }

// Reads the decimal parameters in bytes[at, to) up to the first byte that is
// not plain, handing each to take(value, empty) in turn, an empty one as 0:
// at most mostParameters of them, each no larger than maxParameterValue, the
// plain bytes after the last one passed over. Returns where they end.
template <class Take>
[[gnu::always_inline]] inline std::size_t readParameters(const unsigned char* bytes, std::size_t at, std::size_t to,
                                                         Take&& take) {
  for (int count = 1;; ++count) {
    const std::size_t first = at;
    int value = 0;
    for (unsigned digit; at < to && (digit = bytes[at] - '0') < 10; ++at) {
      value = std::min(maxParameterValue, value * 10 + static_cast<int>(digit));
    }
    take(value, at == first);
    if (at == to || bytes[at] != ';') return at;
    ++at;
    if (count == mostParameters) {
      while (at < to && isPlainParameterByte(bytes[at])) ++at;
      return at;
    }
  }
}

// The attribute after one parameter of a colour sequence.
inline std::uint8_t withRendition(std::uint8_t attribute, int rendition) {
  if (rendition == 0) return 0x07;
  if (rendition == 1) return attribute | 0x08;
  if (rendition == 5) return attribute | 0x80;
  if (rendition == 7) {
    return static_cast<std::uint8_t>((attribute & 0x88) | ((attribute & 0x07) << 4) | ((attribute >> 4) & 0x07));
  }
  if (rendition >= 30 && rendition <= 37) {
    return static_cast<std::uint8_t>((attribute & 0xF8) | pcColourOfAnsi(rendition - 30));
  }
  if (rendition >= 40 && rendition <= 47) {
    return static_cast<std::uint8_t>((attribute & 0x8F) | (pcColourOfAnsi(rendition - 40) << 4));
  }
  return attribute;
}

// A control sequence read from an ESC. An ESC always starts a sequence,
// whatever came before it, so the reading needs no earlier state.
struct Sequence {
  enum class End {
    Complete,    // final byte found: parameters and final are set
    Broken,      // a byte that is neither a parameter nor a final: the ESC is dropped
    Unfinished,  // the bytes end first
  } end = End::Unfinished;
  std::size_t next = 0;  // where the stream goes on: after the final, or at the breaking byte
  std::string_view parameters;
  char final = 0;
  bool plain = false;  // parameters only of digits and ';'
  // The attribute given to the reading, taken through the parameters as
  // colour renditions: what the sequence sets when setsRendition().
  std::uint8_t attribute = 0;

  // Whether the screen acts on it: plain parameters, not overlong.
  bool runs() const { return end == End::Complete && plain && parameters.size() <= maxParameterBytes; }
  bool setsRendition() const { return final == 'm' && runs(); }
};

// The sequence whose ESC is bytes[at], read no further than bytes.size() in
// one pass, `attribute` taken through its renditions as they are read.
// Inline, for the mirror reads one every few glyphs.
[[gnu::always_inline]] inline Sequence sequenceAt(std::string_view bytes, std::size_t at,
                                                  std::uint8_t attribute = 0x07) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = at + 1;
  if (i == size) return {};
  // Only CSI sequences exist here: a lone ESC is dropped.
  if (data[i] != '[') return {Sequence::End::Broken, i, {}, 0};
  const std::size_t start = ++i;
  i = readParameters(data, i, size, [&](int value, bool) { attribute = withRendition(attribute, value); });
  const std::size_t plainEnd = i;
  while (i < size && isParameterByte(data[i])) ++i;
  if (i == size) return {};
  // A control or 8-bit byte breaks the sequence off and counts as itself.
  if (!isFinalByte(data[i])) return {Sequence::End::Broken, i, {}, 0};
  const std::string_view parameters(bytes.data() + start, i - start);
  return {Sequence::End::Complete, i + 1, parameters, static_cast<char>(data[i]), plainEnd == i, attribute};
}

// Whether a sequence with these parameters is acted on.
bool runnable(std::string_view parameters);

// Sequences that move the cursor to another row, clear the window or save or
// restore the position: what a stretch of text must not hold for its drawing
// to be skipped.
bool placesCursor(char final);

// The ESC of the first sequence in bytes[from, size) that places the cursor
// and runs, or bytes.size() when there is none. The stream is in its text
// state at from.
std::size_t nextPlacingSequence(std::string_view bytes, std::size_t from);

// The attribute after the colour sequences in bytes[from, to) of a stretch
// without placing sequences, starting from `attribute` at from.
std::uint8_t attributeAfter(std::string_view bytes, std::size_t from, std::size_t to, std::uint8_t attribute);

// The attribute after a colour sequence's parameters, which must be plain.
std::uint8_t withRenditions(std::uint8_t attribute, std::string_view parameters);

// The values of a sequence's decimal parameters.
struct Parameters {
  int values[mostParameters]{};
  int count = 0;

  explicit Parameters(std::string_view text);
  // A missing or empty parameter takes the fallback.
  int get(int i, int fallback) const { return i < count && values[i] >= 0 ? values[i] : fallback; }
};

}  // namespace vinylorn::console
