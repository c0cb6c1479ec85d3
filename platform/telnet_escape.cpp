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
    if (marks == 0) {
      // Most of a screen needs nothing added: as a copy, without the
      // table's lookups in the way of the next store.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), text);
      out += 16;
      in += 16;
      continue;
    }
    out = expandEight(text, doubled, marks & 0xFF, out);
    out = expandEight(_mm_unpackhi_epi64(text, text), _mm_unpackhi_epi64(doubled, doubled), marks >> 8, out);
    in += 16;
  }
  return out;
}

// Thirty-two bytes a step with AVX-512's byte expansion: each byte's place
// in the output is found from which bytes need another after them (a bit
// deposit spreads the marks between the text's bits, a bit extract packs
// them back), the text is expanded into those places, and the places left
// over get 0xFF behind an IAC and 0 behind a CR. The store is 64 bytes;
// the room for twice the text covers it.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,bmi2,popcnt"))) char* escapeWider(const char*& in,
                                                                                               const char* end,
                                                                                               char* out, bool binary) {
  constexpr std::uint64_t textSlots = 0x5555555555555555;
  constexpr std::uint64_t addedSlots = 0xAAAAAAAAAAAAAAAA;
  const __m256i iac = _mm256_set1_epi8('\xFF');
  const __m256i carriageReturn = _mm256_set1_epi8(binary ? '\xFF' : '\r');
  const __m256i lineFeed = _mm256_set1_epi8('\n');
  while (end - in >= 33) {
    const __m256i text = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + 1));
    const std::uint32_t doubled = _mm256_cmpeq_epi8_mask(text, iac);
    const std::uint32_t marks =
        doubled | (_mm256_cmpeq_epi8_mask(text, carriageReturn) & ~_mm256_cmpeq_epi8_mask(next, lineFeed));
    if (marks == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), text);
    } else {
      const std::uint64_t slots = _pdep_u64(marks, addedSlots) | textSlots;
      const __mmask64 textAt = _pext_u64(textSlots, slots);
      const __mmask64 doubledAt = _pext_u64(_pdep_u64(doubled, addedSlots), slots);
      const __m512i added = _mm512_movm_epi8(doubledAt);
      _mm512_storeu_si512(out, _mm512_mask_expand_epi8(added, textAt, _mm512_castsi256_si512(text)));
    }
    out += 32 + _mm_popcnt_u32(marks);
    in += 32;
  }
  return out;
}

#endif

}  // namespace

bool processorHas(EscapeStep step) {
#if defined(__x86_64__) || defined(__i386__)
  switch (step) {
    case EscapeStep::oneByte:
      return true;
    case EscapeStep::sixteenBytes:
      return __builtin_cpu_supports("ssse3");
    case EscapeStep::thirtyTwoBytes:
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
             __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2");
  }
  return false;
#else
  return step == EscapeStep::oneByte;
#endif
}

EscapeStep widestEscapeStep() {
  if (processorHas(EscapeStep::thirtyTwoBytes)) return EscapeStep::thirtyTwoBytes;
  if (processorHas(EscapeStep::sixteenBytes)) return EscapeStep::sixteenBytes;
  return EscapeStep::oneByte;
}

char* escapeTelnet(EscapeStep step, const char* in, const char* end, char* out, bool binary, bool& waitingCr) {
#if defined(__x86_64__) || defined(__i386__)
  if (step == EscapeStep::thirtyTwoBytes) out = escapeWider(in, end, out, binary);
  if (step != EscapeStep::oneByte) out = escapeWide(in, end, out, binary);
#endif
  return escapeBytes(in, end, out, binary, waitingCr);
}

}  // namespace vinylorn
