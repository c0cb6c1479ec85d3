#include "platform/telnet_escape.h"

#include <array>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vinylorn {

namespace {

// The rules a byte at a time, for what the wide pass leaves and for
// processors without it.
char* escapeBytes(const char* in, const char* end, char* out, bool binary, bool& waitingCr) {
  while (in != end) {
    const char byte = *in++;
    *out++ = byte;
    if (byte == '\xFF') {
      *out++ = '\xFF';
    } else if (byte == '\r' && !binary) {
      if (in == end) {
        waitingCr = true;
      } else if (*in != '\n') {
        *out++ = '\0';
      }
    }
  }
  return out;
}

#if defined(__x86_64__) || defined(__i386__)

// For each set of 8 bytes, which of them need a byte after them (bit i for
// byte i): where each of the 16 output bytes comes from. Byte i of the text
// is index i, the byte added after it index 8 + i, which holds 0xFF behind
// an IAC and 0 behind a CR; 0x80 makes a zero past the end.
struct Expansion {
  std::array<std::array<std::uint8_t, 16>, 256> order{};
  std::array<std::uint8_t, 256> length{};
};

constexpr Expansion makeExpansion() {
  Expansion expansion;
  for (unsigned marks = 0; marks < 256; ++marks) {
    auto& order = expansion.order[marks];
    std::size_t at = 0;
    for (std::uint8_t i = 0; i < 8; ++i) {
      order[at++] = i;
      if (marks >> i & 1) order[at++] = static_cast<std::uint8_t>(8 + i);
    }
    expansion.length[marks] = static_cast<std::uint8_t>(at);
    while (at < 16) order[at++] = 0x80;
  }
  return expansion;
}

constexpr Expansion expansion = makeExpansion();

// Eight text bytes (the low half of text) and their added bytes (the low
// half of added) placed in order; returns the output's new end.
__attribute__((target("ssse3"))) char* expandEight(__m128i text, __m128i added, unsigned marks, char* out) {
  const __m128i order = _mm_loadu_si128(reinterpret_cast<const __m128i*>(expansion.order[marks].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(_mm_unpacklo_epi64(text, added), order));
  return out + expansion.length[marks];
}

// Sixteen bytes a step, without a branch on the text: the bytes that need
// another after them are found by comparing the text with IAC, with CR and
// (one byte on) with LF, and a shuffle puts the added bytes in. Each step
// looks at the byte after its sixteen, so it stops 17 bytes before the end.
__attribute__((target("ssse3"))) char* escapeWide(const char*& in, const char* end, char* out, bool binary) {
  const __m128i iac = _mm_set1_epi8('\xFF');
  const __m128i carriageReturn = _mm_set1_epi8(binary ? '\xFF' : '\r');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  while (end - in >= 17) {
    const __m128i text = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 1));
    const __m128i doubled = _mm_cmpeq_epi8(text, iac);
    const __m128i bareCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lineFeed), _mm_cmpeq_epi8(text, carriageReturn));
    const auto marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(doubled, bareCr)));
    out = expandEight(text, doubled, marks & 0xFF, out);
    out = expandEight(_mm_unpackhi_epi64(text, text), _mm_unpackhi_epi64(doubled, doubled), marks >> 8, out);
    in += 16;
  }
  return out;
}

#endif

}  // namespace

char* escapeTelnet(const char* in, const char* end, char* out, bool binary, bool& waitingCr) {
#if defined(__x86_64__) || defined(__i386__)
  if (__builtin_cpu_supports("ssse3")) out = escapeWide(in, end, out, binary);
#endif
  return escapeBytes(in, end, out, binary, waitingCr);
}

}  // namespace vinylorn
