// Text helpers. Text is bytes of code page 437 throughout; only blanks
// (code 32) are trimmed. Letter case is code page 437's: a..z and the
// accented letters that have a capital there (é É, ö Ö, ü Ü, ñ Ñ, ç Ç, ä Ä,
// å Å, æ Æ) change case; every other byte stays as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vinylorn {

std::string trim(std::string_view text);
std::string trimLeft(std::string_view text);
std::string trimRight(std::string_view text);

std::string upperCase(std::string_view text);
std::string lowerCase(std::string_view text);
char upperCaseLetter(char c);

// Filled up with blanks to exactly width characters, or cut at width.
std::string fixedField(std::string_view text, std::size_t width);

// The first n characters (all of them when shorter).
std::string_view leftPart(std::string_view text, std::size_t n);
// The last n characters (all of them when shorter).
std::string_view rightPart(std::string_view text, std::size_t n);
// Up to n characters from position start (counted from 0); none when the
// text ends before it.
std::string_view midPart(std::string_view text, std::size_t start, std::size_t n);

bool startsWith(std::string_view text, std::string_view prefix);
bool endsWith(std::string_view text, std::string_view suffix);
bool contains(std::string_view text, std::string_view part);

// Every zero byte replaced by a blank (binary drop files pad names with NUL).
std::string zeroBytesToBlanks(std::string_view text);

// Codes 0-31 and 127: on a terminal they act (move, clear, retitle, beep)
// instead of showing.
bool isControlCharacter(char c);
// Every control character replaced by replacement, so that text from outside
// (a board, an import, a caller) can be shown and stored as plain text.
std::string replaceControlCharacters(std::string_view text, char replacement = ' ');

// Lines of a text file; CR LF and bare LF both end a line, a final line
// without an end is kept, and a lone CR inside a line stays.
std::vector<std::string> splitLines(std::string_view content);

}  // namespace vinylorn
