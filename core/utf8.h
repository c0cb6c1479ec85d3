// Strict UTF-8 decoding, one character at a time, for text that arrives in
// pieces (a caller's keys) as well as whole texts. Only the well-formed
// sequences of the Unicode standard are characters: overlong forms,
// surrogates, code points past U+10FFFF and cut-off sequences are not.
#pragma once

#include <cstddef>
#include <string_view>

namespace vinylorn::utf8 {

struct Decoded {
  enum class Kind {
    Character,   // codePoint, from the first length bytes
    Incomplete,  // the bytes so far begin a character; more must follow
    Invalid,     // the first length bytes are no character (a maximal ill-formed part)
  };
  Kind kind;
  std::size_t length;
  char32_t codePoint = 0;
};

// The character at the start of bytes, which must not be empty.
Decoded decodeFirst(std::string_view bytes);

}  // namespace vinylorn::utf8
