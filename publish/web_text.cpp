/*
 * Turns stored CP437 text into text that can stand in HTML or inside a JSON string. Both htmlText
 * and jsonText drop terminal sequences first, then trim the right end, convert to UTF-8 and escape
 * last. The functions share no state, and a sequence left unfinished at the end of a text is
 * dropped with it.
 */
#include "publish/web_text.h"

#include <algorithm>

#include "core/cp437.h"
#include "core/text.h"

namespace vinylorn::publish {
namespace {

constexpr char escape = '\x1b';

// Where the sequence that starts with the ESC at start ends.
std::size_t sequenceEnd(std::string_view text, std::size_t start) {
  if (start + 1 >= text.size()) return text.size();
  const char kind = text[start + 1];
  if (kind == '[') {
    std::size_t i = start + 2;
    while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
    // i stands on the final byte, so the text goes on one further: for ESC [ 3 1 m at 0, i stops
    // at 4 and 5 is returned. Without a final byte i is already the size, and min keeps the result
    // within the text.
    return std::min(i + 1, text.size());
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^' || kind == 'X') {
    for (std::size_t i = start + 2; i < text.size(); ++i) {
      if (text[i] == '\x07') return i + 1;
      if (text[i] == escape && i + 1 < text.size() && text[i + 1] == '\\') return i + 2;
    }
    // No terminator came, so the rest of the text counts as part of the sequence.
    return text.size();
  }
  return start + 2;
}

}  // namespace

std::string withoutTerminalCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == escape) {
      i = sequenceEnd(text, i);
      continue;
    }
    out.push_back(isControlCharacter(text[i]) ? ' ' : text[i]);
    ++i;
  }
  return out;
}

std::string htmlEscapeUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 8);
  // Going byte by byte is enough: in UTF-8 each byte of a multibyte character is 0x80 or above, so
  // none can match a case below.
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string htmlText(std::string_view text) {
  // Trimming follows the removal so that blanks left by control codes at the end go too.
  return htmlEscapeUtf8(cp437::toUtf8(trimRight(withoutTerminalCodes(text))));
}

std::string jsonText(std::string_view text) {
  const std::string utf8 = cp437::toUtf8(trimRight(withoutTerminalCodes(text)));
  std::string out;
  out.reserve(utf8.size() + 8);
  for (const char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace vinylorn::publish
