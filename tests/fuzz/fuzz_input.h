// Splits one fuzz input into the pieces a target needs: leading bytes that
// pick settings, and the rest cut into the writes a connection delivers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vinylorn::fuzzing {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next byte, 0 once the input is used up.
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  std::string_view rest() const { return rest_; }

  // The rest in pieces of 1..64 bytes, as a connection delivers them; the
  // lengths follow from the next byte, so the rest stays the input as it is.
  std::vector<std::string_view> chunks() {
    std::uint32_t state = byte() + 1u;
    std::vector<std::string_view> pieces;
    while (!rest_.empty()) {
      state = state * 1103515245u + 12345u;
      const std::size_t length = (state >> 16) % 64 + 1;
      pieces.push_back(rest_.substr(0, length));
      rest_.remove_prefix(pieces.back().size());
    }
    return pieces;
  }

 private:
  std::string_view rest_;
};

}  // namespace vinylorn::fuzzing
