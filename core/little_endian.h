// Little-endian field codecs for the binary data and drop files.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/text.h"

namespace vinylorn::le {

// The count bytes at offset as an unsigned number, lowest byte first.
inline std::uint64_t getBytes(std::string_view bytes, std::size_t offset, int count) {
  std::uint64_t v = 0;
  // On a little-endian machine the bytes are the number as they stand: one load.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, bytes.data() + offset, static_cast<std::size_t>(count));
    return v;
  }
  for (int i = count - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[offset + i]);
  return v;
}

// The low count bytes of value at offset, lowest byte first.
inline void putBytes(std::string& bytes, std::size_t offset, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

inline std::int16_t getInt16(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(getBytes(bytes, offset, 2)));
}

inline std::int32_t getInt32(std::string_view bytes, std::size_t offset) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(getBytes(bytes, offset, 4)));
}

inline double getDouble(std::string_view bytes, std::size_t offset) {
  return std::bit_cast<double>(getBytes(bytes, offset, 8));
}

inline void putInt16(std::string& bytes, std::size_t offset, std::int32_t value) {
  putBytes(bytes, offset, static_cast<std::uint16_t>(value), 2);
}

inline void putInt32(std::string& bytes, std::size_t offset, std::int64_t value) {
  putBytes(bytes, offset, static_cast<std::uint32_t>(value), 4);
}

inline void putDouble(std::string& bytes, std::size_t offset, double value) {
  putBytes(bytes, offset, std::bit_cast<std::uint64_t>(value), 8);
}

// A blank-filled text field of width bytes.
inline std::string getText(std::string_view bytes, std::size_t offset, std::size_t width) {
  return std::string(bytes.substr(offset, width));
}

// text cut or blank-filled to width, written over the bytes already there.
inline void putText(std::string& bytes, std::size_t offset, std::size_t width, std::string_view text) {
  const std::size_t kept = std::min(width, text.size());
  if (offset <= bytes.size() && width <= bytes.size() - offset) {
    // A field inside the bytes, as a record's always are, is copied over
    // them; replace is left for one that reaches past their end.
    std::char_traits<char>::move(bytes.data() + offset, text.data(), kept);
    std::char_traits<char>::assign(bytes.data() + offset + kept, width - kept, ' ');
    return;
  }
  bytes.replace(offset, kept, text.substr(0, kept));
  bytes.replace(offset + kept, width - kept, width - kept, ' ');
}

}  // namespace vinylorn::le
