// Stored CP437 texts made safe for a web page: every byte shown as its glyph
// in UTF-8, the signs that HTML gives a meaning escaped, and control codes
// (which a caller may have typed or an old file may hold) never passed on.
#pragma once

#include <string>
#include <string_view>

namespace vinylorn::publish {

// text (CP437) without terminal sequences that old data files may hold: a
// CSI sequence (ESC [ ... final byte), an OSC or other string sequence
// (ESC ] ... BEL or ESC \\) and any other ESC with the byte after it go
// whole; every other control code becomes a blank.
std::string withoutTerminalCodes(std::string_view text);

// text (CP437) as escaped UTF-8 for element content and quoted attributes;
// terminal codes go (withoutTerminalCodes), fill blanks at the end too.
std::string htmlText(std::string_view text);

// UTF-8 already made (our own words) escaped the same way.
std::string htmlEscapeUtf8(std::string_view utf8);

// text (CP437) as the body of a JSON string, UTF-8, without terminal codes;
// "<" is written \u003c so that no "</script>" can be formed where the data
// is read inline.
std::string jsonText(std::string_view text);

}  // namespace vinylorn::publish
