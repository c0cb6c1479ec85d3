#include "platform/console_bytes.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/pc_colours.h"

namespace vinylorn::console {
namespace {

constexpr bool isParameterByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x3F; }
constexpr bool isFinalByte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7E; }

// A colour sequence with a 0 (or an empty parameter) among its parameters
// leaves the same attribute whatever came before it.
bool resetsAttribute(std::string_view parameters) {
  const Parameters p(parameters);
  for (int i = 0; i < std::max(1, p.count); ++i) {
    if (p.get(i, 0) == 0) return true;
  }
  return false;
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
  std::fill(std::begin(values), std::end(values), -1);
  if (text.empty()) return;
  count = 1;
  for (char c : text) {
    if (c == ';') {
      if (count == most) break;
      ++count;
      continue;
    }
    int& value = values[count - 1];
    value = std::min(maxParameterValue, std::max(value, 0) * 10 + (c - '0'));
  }
}

bool runnable(std::string_view parameters) {
  return parameters.size() <= maxParameterBytes &&
         std::all_of(parameters.begin(), parameters.end(), [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

Sequence sequenceAt(std::string_view bytes, std::size_t at) {
  std::size_t i = at + 1;
  if (i == bytes.size()) return {};
  // Only CSI sequences exist here: a lone ESC is dropped.
  if (bytes[i] != '[') return {Sequence::End::Broken, i, {}, 0};
  const std::size_t start = ++i;
  while (i < bytes.size() && ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';')) ++i;
  const std::size_t plainEnd = i;
  while (i < bytes.size() && isParameterByte(static_cast<unsigned char>(bytes[i]))) ++i;
  if (i == bytes.size()) return {};
  // A control or 8-bit byte breaks the sequence off and counts as itself.
  if (!isFinalByte(static_cast<unsigned char>(bytes[i]))) return {Sequence::End::Broken, i, {}, 0};
  return {Sequence::End::Complete, i + 1, bytes.substr(start, i - start), bytes[i], plainEnd == i};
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
    const Sequence sequence = sequenceAt(stretch, at);
    if (sequence.setsRendition()) attribute = withRenditions(attribute, sequence.parameters);
    at = sequence.end == Sequence::End::Unfinished ? to : sequence.next;
  }
  return attribute;
}

// One pass over the text, as Parameters would read it: at most `most`
// parameters, each capped, an empty one counting as 0.
std::uint8_t withRenditions(std::uint8_t attribute, std::string_view parameters) {
  int value = 0;
  int count = 1;
  for (char c : parameters) {
    if (c != ';') {
      value = std::min(maxParameterValue, value * 10 + (c - '0'));
      continue;
    }
    if (count == Parameters::most) break;
    attribute = withRendition(attribute, value);
    value = 0;
    ++count;
  }
  return withRendition(attribute, value);
}

}  // namespace vinylorn::console
