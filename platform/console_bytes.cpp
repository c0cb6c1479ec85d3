#include "platform/console_bytes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/pc_colours.h"

namespace vinylorn::console {
namespace {

const unsigned char* asBytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// A colour sequence with a 0 (or an empty parameter) among its parameters
// leaves the same attribute whatever came before it.
bool resetsAttribute(std::string_view parameters) {
  bool resets = false;
  readParameters(asBytes(parameters), 0, parameters.size(), [&](int value, bool) { resets = resets || value == 0; });
  return resets;
}

constexpr std::size_t none = std::string_view::npos;

// The ESC of the running placing sequence whose final byte is bytes[end],
// if there is one that starts at or after from.
std::size_t placingSequenceEndingAt(std::string_view bytes, std::size_t from, std::size_t end) {
  if (!placesCursor(bytes[end])) return none;
  std::size_t start = end;
  while (start > from && isParameterByte(static_cast<unsigned char>(bytes[start - 1]))) --start;
  if (start < from + 2 || bytes[start - 1] != '[' || static_cast<unsigned char>(bytes[start - 2]) != escape) {
    return none;
  }
  return runnable(bytes.substr(start, end - start)) ? start - 2 : none;
}

// 64 bytes at a time: a pair of a parameter byte (or '[') and a final byte
// other than 'm' is where a placing sequence may end. Colour sequences and
// plain text have none, so most of a screen is passed over at the speed of
// memory.
using Lanes = unsigned char __attribute__((vector_size(32)));
constexpr std::size_t laneCount = sizeof(Lanes);
constexpr std::size_t stride = 2 * laneCount;

// Whether bytes [at, at + stride) may hold the final of a placing sequence.
[[gnu::always_inline]] inline bool mayEndInStride(const char* at) {
  Lanes possible{};
  for (std::size_t lane = 0; lane < stride; lane += laneCount) {
    Lanes before;
    Lanes byte;
    std::memcpy(&before, at + lane - 1, sizeof before);
    std::memcpy(&byte, at + lane, sizeof byte);
    const auto parameterBefore = ((before & 0xF0) == 0x30) | (before == '[');
    possible |= reinterpret_cast<Lanes>(parameterBefore & (byte >= 0x40) & (byte <= 0x7E) & (byte != 'm'));
  }
  std::uint64_t words[sizeof possible / sizeof(std::uint64_t)];
  std::memcpy(words, &possible, sizeof words);
  return (words[0] | words[1] | words[2] | words[3]) != 0;
}

}  // namespace

Parameters::Parameters(std::string_view text) {
  readParameters(asBytes(text), 0, text.size(), [&](int value, bool empty) { values[count++] = empty ? -1 : value; });
}

bool runnable(std::string_view parameters) {
  return parameters.size() <= maxParameterBytes && std::all_of(parameters.begin(), parameters.end(), [](char c) {
           return isPlainParameterByte(static_cast<unsigned char>(c));
         });
}

bool placesCursor(char final) {
  switch (final) {
    case 'A':
    case 'B':
    case 'H':
    case 'f':
    case 'J':
    case 's':
    case 'u':
      return true;
    default:
      return false;
  }
}

// Built twice, the wider vector unit taken where the processor has it.
__attribute__((target_clones("avx2", "default"))) std::size_t nextPlacingSequence(std::string_view bytes,
                                                                                  std::size_t from) {
  // The earliest final byte stands two after an ESC at from.
  std::size_t end = from + 2;
  while (end < bytes.size()) {
    while (end + stride <= bytes.size() && !mayEndInStride(bytes.data() + end)) end += stride;
    const std::size_t last = std::min(end + stride, bytes.size());
    for (; end < last; ++end) {
      const std::size_t start = placingSequenceEndingAt(bytes, from, end);
      if (start != none) return start;
    }
  }
  return bytes.size();
}

std::uint8_t attributeAfter(std::string_view bytes, std::size_t from, std::size_t to, std::uint8_t attribute) {
  const std::string_view stretch = bytes.substr(0, to);
  std::size_t start = from;
  for (std::size_t end = to; end > from;) {
    const void* found = memrchr(stretch.data() + from, escape, end - from);
    if (found == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - stretch.data());
    const Sequence sequence = sequenceAt(stretch, at);
    if (sequence.setsRendition() && resetsAttribute(sequence.parameters)) {
      start = at;
      break;
    }
    end = at;
  }
  for (std::size_t at = start; at < to;) {
    const void* found = std::memchr(stretch.data() + at, escape, to - at);
    if (found == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(found) - stretch.data());
    const Sequence sequence = sequenceAt(stretch, at, attribute);
    if (sequence.setsRendition()) attribute = sequence.attribute;
    at = sequence.end == Sequence::End::Unfinished ? to : sequence.next;
  }
  return attribute;
}

std::uint8_t withRenditions(std::uint8_t attribute, std::string_view parameters) {
  readParameters(asBytes(parameters), 0, parameters.size(),
                 [&](int value, bool) { attribute = withRendition(attribute, value); });
  return attribute;
}

}  // namespace vinylorn::console
