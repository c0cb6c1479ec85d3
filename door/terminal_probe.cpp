#include "door/terminal_probe.h"

#include <charconv>

namespace vinylorn {

namespace {

constexpr char escape = '\x1b';
// CTerm's attributes begin with "CTerm" in ASCII codes.
constexpr std::string_view ctermAttributes = "=67;84;101;114;109";
// Longer parameters are no answer to the door's questions.
constexpr std::size_t longestParameters = 64;

// "row;column", the numbers 1 or more.
bool readPosition(std::string_view text, int& row, int& column) {
  const std::size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos) return false;
  const auto number = [](std::string_view digits, int& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value > 0;
  };
  return number(text.substr(0, semicolon), row) && number(text.substr(semicolon + 1), column);
}

}  // namespace

std::string TerminalProbe::request(std::string_view escapeChar) {
  const std::string csi = std::string(escapeChar) + "[";
  return csi + "c" + csi + "255;255H" + csi + "6n";
}

void TerminalProbe::take(char byte) {
  // Any bracket counts as an answer, as a terminal that garbles the rest
  // still speaks ANSI.
  if (byte == '[') answered_ = true;
  switch (state_) {
    case State::Text:
      if (byte == escape) state_ = State::Escape;
      return;
    case State::Escape:
      state_ = byte == '[' ? State::Parameters : byte == escape ? State::Escape : State::Text;
      parameters_.clear();
      return;
    case State::Parameters:
      if (byte >= 0x20 && byte <= 0x3F && parameters_.size() < longestParameters) {
        parameters_ += byte;
        return;
      }
      state_ = byte == escape ? State::Escape : State::Text;
      if (byte >= 0x40 && byte <= 0x7E) endSequence(byte);
      return;
  }
}

void TerminalProbe::endSequence(char final) {
  int row = 0;
  int column = 0;
  if (final == 'R' && readPosition(parameters_, row, column)) {
    rows_ = row;
    columns_ = column;
  } else if (final == 'c' && parameters_.starts_with(ctermAttributes) &&
             (parameters_.size() == ctermAttributes.size() || parameters_[ctermAttributes.size()] == ';')) {
    cterm_ = true;
  }
}

}  // namespace vinylorn
