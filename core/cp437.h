// Code page 437: the PC glyphs of every byte (0-31 and 127 included) as
// Unicode, for the sysop's renderer and UTF-8 callers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vinylorn::cp437 {

char32_t toUnicode(unsigned char byte);
// UTF-8 of the glyph of one byte.
std::string_view glyphUtf8(unsigned char byte);
// A whole CP437 text as UTF-8.
std::string toUtf8(std::string_view text);
// The CP437 byte of a code point, when it has one (control codes 0-31 and 127
// map to themselves, not to their glyphs, so typed keys stay keys). A
// capital letter that code page 437 lacks (È, Â, Ó) is its small letter, the
// only form of it there: CRÈME is stored as upper-casing crème stores it.
std::optional<unsigned char> fromUnicode(char32_t codePoint);
// The byte whose glyph a typed character is, when that byte is a printable
// letter or sign (32-126, 128-255): never a control code, so a typed ♪ or
// ◘ cannot end or erase a reply.
std::optional<unsigned char> printableFromUnicode(char32_t codePoint);
// A whole UTF-8 text (strictly decoded) as CP437; nullopt for bad UTF-8 or a character that
// code page 437 lacks.
std::optional<std::string> fromUtf8(std::string_view text);

}  // namespace vinylorn::cp437
