#include "core/command_line.h"

#include <charconv>

namespace vinylorn {

CommandLineError badValue(std::string_view name, std::string_view value, std::string_view what) {
  return CommandLineError(std::string(name) + ": '" + std::string(value) + "' is not " + std::string(what));
}

std::optional<long> wholeNumber(std::string_view text, long largest) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0 || value > largest)
    return std::nullopt;
  return value;
}

std::optional<CommandLineWords::Word> CommandLineWords::next(const std::function<bool(std::string_view)>& known) {
  while (index_ < args_.size()) {
    const std::string_view text = args_[index_++];
    if (!optionsEnded_ && forms_.dashesEndOptions && text == "--") {
      optionsEnded_ = true;
      continue;
    }
    Word word = split(text);
    if (word.name.empty() || known(word.name)) return word;
    if (looksLikeOption(text) && !forms_.otherOptionsAreWords) throw unknownOption(word.name);
    return Word{text, {}, std::nullopt};
  }
  return std::nullopt;
}

std::string CommandLineWords::value(const Word& word, std::string_view what) {
  const auto missing = [&] { return CommandLineError(std::string(word.name) + " needs " + std::string(what)); };
  std::string_view value;
  if (word.attached)
    value = *word.attached;
  else if (index_ < args_.size())
    value = args_[index_++];
  else
    throw missing();
  if (value.empty() && !forms_.emptyValues) throw missing();
  return std::string(value);
}

void CommandLineWords::noValue(const Word& word) const {
  if (word.attached) throw CommandLineError(std::string(word.name) + " takes no value");
}

// Any word with a leading dash may name an option of the table; "-" alone
// (standard input, say) and "--" never do.
CommandLineWords::Word CommandLineWords::split(std::string_view text) const {
  if (optionsEnded_ || !text.starts_with("-") || text == "-" || text == "--") return {text, {}, std::nullopt};
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {text, text, std::nullopt};
  return {text, text.substr(0, equals), text.substr(equals + 1)};
}

// A word the table lacks is an unknown option when it looks like one; else
// it is a plain word, as "-5" is to a program without short options.
bool CommandLineWords::looksLikeOption(std::string_view text) const {
  return text.starts_with("--") || forms_.singleDashOptions;
}

CommandLineError CommandLineWords::unknownOption(std::string_view name) const {
  std::string message = "unknown option " + std::string(name);
  if (!forms_.scope.empty()) message += " " + std::string(forms_.scope);
  return CommandLineError(message);
}

std::string optionHelpLine(std::string_view name, std::string_view argument, std::string_view help,
                           std::size_t column) {
  std::string line = "  " + std::string(name);
  if (!argument.empty()) line += " " + std::string(argument);
  line.resize(std::max(line.size() + 2, column), ' ');
  for (const char c : help) {
    line += c;
    if (c == '\n') line.append(column, ' ');
  }
  return line + "\n";
}

}  // namespace vinylorn
