// Searches over the bytes of the local screen's console stream, for the fast
// paths of LocalScreen::write: where a sequence ends, where the next one
// that places the cursor on another row stands, and the attribute that the
// colour sequences of a stretch leave.
#pragma once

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

// The bytes the stream acts on; every other byte is a glyph.
constexpr std::uint32_t controlBits = 1u << '\r' | 1u << '\n' | 1u << '\b' | 1u << '\a' | 1u << '\t' | 1u << escape;
constexpr bool isControl(unsigned char byte) { return byte < 32 && ((controlBits >> byte) & 1u) != 0; }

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

  // Whether the screen acts on it: plain parameters, not overlong.
  bool runs() const { return end == End::Complete && plain && parameters.size() <= maxParameterBytes; }
  bool setsRendition() const { return final == 'm' && runs(); }
};

// Whether a sequence with these parameters is acted on.
bool runnable(std::string_view parameters);

// The sequence whose ESC is bytes[at], read no further than bytes.size().
Sequence sequenceAt(std::string_view bytes, std::size_t at);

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

// The values of a sequence's decimal parameters.
struct Parameters {
  static constexpr int most = 16;
  int values[most];
  int count = 0;

  explicit Parameters(std::string_view text);
  // A missing or empty parameter takes the fallback.
  int get(int i, int fallback) const { return i < count && values[i] >= 0 ? values[i] : fallback; }
};

}  // namespace vinylorn::console
