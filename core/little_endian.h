// Little-endian field codecs for the binary data and drop files.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vinylorn::le {

inline std::int16_t getInt16(std::string_view bytes, std::size_t offset) {
  auto b = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[0] | (b[1] << 8)));
}

inline std::int32_t getInt32(std::string_view bytes, std::size_t offset) {
  auto b = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  std::uint32_t v = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
                    (std::uint32_t{b[3]} << 24);
  return static_cast<std::int32_t>(v);
}

inline double getDouble(std::string_view bytes, std::size_t offset) {
  auto b = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return std::bit_cast<double>(v);
}

inline void putInt16(std::string& bytes, std::size_t offset, std::int32_t value) {
  auto v = static_cast<std::uint16_t>(value);
  bytes[offset] = static_cast<char>(v & 0xFF);
  bytes[offset + 1] = static_cast<char>(v >> 8);
}

inline void putInt32(std::string& bytes, std::size_t offset, std::int64_t value) {
  auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void putDouble(std::string& bytes, std::size_t offset, double value) {
  auto v = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A blank-filled text field of width bytes.
inline std::string getText(std::string_view bytes, std::size_t offset, std::size_t width) {
  return std::string(bytes.substr(offset, width));
}

inline void putText(std::string& bytes, std::size_t offset, std::size_t width, std::string_view text) {
  for (std::size_t i = 0; i < width; ++i) bytes[offset + i] = i < text.size() ? text[i] : ' ';
}

}  // namespace vinylorn::le
