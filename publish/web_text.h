// Stored CP437 texts made safe for a web page: every byte shown as its glyph
// in UTF-8, the signs that HTML gives a meaning escaped, and control codes
// (which a caller may have typed or an old file may hold) never passed on.
#pragma once

#include <string>
#include <string_view>

namespace vinylorn::publish {

// text (CP437) as escaped UTF-8 for element content and quoted attributes;
// control codes become blanks, fill blanks at the end go.
std::string htmlText(std::string_view text);

// UTF-8 already made (our own words) escaped the same way.
std::string htmlEscapeUtf8(std::string_view utf8);

// text (CP437) as the body of a JSON string, UTF-8, control codes as blanks;
// "<" is written \u003c so that no "</script>" can be formed where the data
// is read inline.
std::string jsonText(std::string_view text);

}  // namespace vinylorn::publish
