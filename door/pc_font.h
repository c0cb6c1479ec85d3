// The PC's 8x8 character font for codes 0-127, as the banners draw it: one
// byte per glyph row, top row first, the leftmost pixel in the highest bit.
#pragma once

#include <array>
#include <cstdint>

namespace vinylorn {

using PcGlyph = std::array<std::uint8_t, 8>;
using PcFont = std::array<PcGlyph, 128>;

extern const PcFont pcFont8x8;

}  // namespace vinylorn
