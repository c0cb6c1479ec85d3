/*
 * Trims, pads, cuts, searches and splits byte strings, treating each byte as one character. Case
 * changes go through two 256-entry tables built at compile time, so upperCase, lowerCase and
 * upperCaseLetter agree on which bytes change. Functions that return std::string hand out a copy;
 * leftPart, rightPart and midPart return views into the caller's text, which must outlive them. No
 * state is kept between calls.
 */
#include "core/text.h"

#include <array>
#include <utility>

namespace vinylorn {

namespace {

// The small letters of code page 437 beside their capitals.
constexpr std::pair<unsigned char, unsigned char> accentedPairs[] = {
    {0x82, 0x90}, {0x94, 0x99}, {0x81, 0x9A}, {0xA4, 0xA5}, {0x87, 0x80}, {0x84, 0x8E}, {0x86, 0x8F}, {0x91, 0x92},
};

using CaseTable = std::array<char, 256>;

// Starts from the identity, so a byte without a partner maps to itself, then overwrites one
// direction of each pair: with upper set, entry 0x82 becomes 0x90 while entry 0x90 stays 0x90.
constexpr CaseTable caseTable(bool upper) {
  CaseTable table{};
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = static_cast<char>(i);
  for (int c = 'a'; c <= 'z'; ++c) {
    const int capital = c - 'a' + 'A';
    table[static_cast<std::size_t>(upper ? c : capital)] = static_cast<char>(upper ? capital : c);
  }
  for (const auto& [small, capital] : accentedPairs)
    table[upper ? small : capital] = static_cast<char>(upper ? capital : small);
  return table;
}

constexpr CaseTable upperTable = caseTable(true);
constexpr CaseTable lowerTable = caseTable(false);

std::string inCase(std::string_view text, const CaseTable& table) {
  std::string out(text);
  // Without the cast, bytes from 0x80 up would be negative indexes where char is signed.
  for (char& c : out) c = table[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace

std::string trimLeft(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  return std::string(text.substr(start));
}

std::string trimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return std::string(text.substr(0, end));
}

std::string trim(std::string_view text) { return trimLeft(trimRight(text)); }

std::string upperCase(std::string_view text) { return inCase(text, upperTable); }

std::string lowerCase(std::string_view text) { return inCase(text, lowerTable); }

char upperCaseLetter(char c) { return upperTable[static_cast<unsigned char>(c)]; }

std::string fixedField(std::string_view text, std::size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}

std::string_view leftPart(std::string_view text, std::size_t n) { return text.substr(0, n); }

std::string_view rightPart(std::string_view text, std::size_t n) {
  // The comparison keeps size() - n from wrapping around below zero.
  return n >= text.size() ? text : text.substr(text.size() - n);
}

std::string_view midPart(std::string_view text, std::size_t start, std::size_t n) {
  // substr throws when start lies past the end, so that case is answered with an empty view.
  return start < text.size() ? text.substr(start, n) : std::string_view{};
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }
bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string zeroBytesToBlanks(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\0') c = ' ';
  return out;
}

bool isControlCharacter(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 32 || code == 127;
}

std::string replaceControlCharacters(std::string_view text, char replacement) {
  std::string out(text);
  for (char& c : out)
    if (isControlCharacter(c)) c = replacement;
  return out;
}

std::vector<std::string> splitLines(std::string_view content) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A line end closes a line and opens none, so "a\r\nb\n" gives "a" and "b", and empty content
  // gives no lines.
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) {
      lines.emplace_back(content.substr(start));
      break;
    }
    std::size_t lineEnd = end;
    // The test against start keeps an empty line from looking at the byte before it.
    if (lineEnd > start && content[lineEnd - 1] == '\r') --lineEnd;
    lines.emplace_back(content.substr(start, lineEnd - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace vinylorn
