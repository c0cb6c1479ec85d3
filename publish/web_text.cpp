#include "publish/web_text.h"

#include "core/cp437.h"
#include "core/text.h"

namespace vinylorn::publish {

std::string htmlEscapeUtf8(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 8);
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string htmlText(std::string_view text) {
  return htmlEscapeUtf8(cp437::toUtf8(trimRight(replaceControlCharacters(text))));
}

std::string jsonText(std::string_view text) {
  const std::string utf8 = cp437::toUtf8(trimRight(replaceControlCharacters(text)));
  std::string out;
  out.reserve(utf8.size() + 8);
  for (const char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace vinylorn::publish
