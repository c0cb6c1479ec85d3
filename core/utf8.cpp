#include "core/utf8.h"

#include <optional>

namespace vinylorn::utf8 {
namespace {

// A lead byte's sequence length and the range its second byte must fall in;
// the narrow ranges are what rule out overlong forms, surrogates and code
// points past U+10FFFF.
struct LeadForm {
  std::size_t length;
  unsigned char secondLow;
  unsigned char secondHigh;
};

std::optional<LeadForm> leadForm(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return LeadForm{2, 0x80, 0xBF};
  if (lead == 0xE0) return LeadForm{3, 0xA0, 0xBF};
  if (lead == 0xED) return LeadForm{3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return LeadForm{3, 0x80, 0xBF};
  if (lead == 0xF0) return LeadForm{4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return LeadForm{4, 0x80, 0xBF};
  if (lead == 0xF4) return LeadForm{4, 0x80, 0x8F};
  return std::nullopt;
}

}  // namespace

Decoded decodeFirst(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {Decoded::Kind::Character, 1, lead};
  const std::optional<LeadForm> form = leadForm(lead);
  if (!form) return {Decoded::Kind::Invalid, 1};

  char32_t codePoint = lead & (0x7Fu >> form->length);
  for (std::size_t i = 1; i < form->length; ++i) {
    if (i == bytes.size()) return {Decoded::Kind::Incomplete, i};
    const unsigned char low = i == 1 ? form->secondLow : 0x80;
    const unsigned char high = i == 1 ? form->secondHigh : 0xBF;
    if (byte(i) < low || byte(i) > high) return {Decoded::Kind::Invalid, i};
    codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
  }
  return {Decoded::Kind::Character, form->length, codePoint};
}

}  // namespace vinylorn::utf8
