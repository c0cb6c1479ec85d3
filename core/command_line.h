// Long options read against one program's table: "--name", "--name=value"
// and "--name value", with one wording for what is wrong. The table is the
// program's help as well, row by row.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vinylorn {

// A wrong command line; what() says what is wrong, for the person who typed it.
struct CommandLineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How a program's words read besides the options of its table.
struct CommandLineForms {
  bool dashesEndOptions = true;       // "--" alone: the words after it are no options
  bool singleDashOptions = false;     // "-x" is an option word too ("-" alone is none)
  bool otherOptionsAreWords = false;  // an option word the table lacks goes on as a word
  bool emptyValues = false;           // "" is a value; else an option needs a non-empty one
  std::string_view scope{};           // where the options belong, after an unknown one: "for list"
};

// One row of a program's table. A row without a name is a heading in the
// help: a blank line, then its help text if it has any.
template <class Target>
struct CommandLineOption {
  std::string_view name{};      // with its dashes: "--listen"
  std::string_view argument{};  // its value as the help shows it; empty: the option takes none
  std::string_view what{};      // its value as a message names it: "a folder"
  std::string_view help{};      // empty: left out of the help; a line break goes on in the help column
  void (*take)(Target&, std::string_view name, const std::string& value) = nullptr;
};

// "NAME: 'VALUE' is not WHAT", the wording for a value an option cannot use.
CommandLineError badValue(std::string_view name, std::string_view value, std::string_view what);

// A whole number from 0 to largest, all of text; nullopt otherwise.
std::optional<long> wholeNumber(std::string_view text, long largest);

// The words of a command line one at a time, as options or plain words.
class CommandLineWords {
 public:
  CommandLineWords(std::span<const std::string> args, const CommandLineForms& forms) : args_(args), forms_(forms) {}

  struct Word {
    std::string_view text;                     // the whole word
    std::string_view name;                     // an option word's name, before any "="; empty: a plain word
    std::optional<std::string_view> attached;  // the value after "="
  };
  // The next word, nullopt after the last; known tells whether the table
  // has an option of that name.
  std::optional<Word> next(const std::function<bool(std::string_view)>& known);
  // The value of the option just read: after its "=" or the word after it.
  std::string value(const Word& word, std::string_view what);
  // An option just read that takes none must have none.
  void noValue(const Word& word) const;

 private:
  Word split(std::string_view text) const;
  bool looksLikeOption(std::string_view text) const;
  CommandLineError unknownOption(std::string_view name) const;

  std::span<const std::string> args_;
  CommandLineForms forms_;
  std::size_t index_ = 0;
  bool optionsEnded_ = false;
};

// Reads args against table into target; every plain word goes to word.
template <class Target>
void readCommandLine(std::span<const CommandLineOption<Target>> table, std::span<const std::string> args,
                     const CommandLineForms& forms, Target& target, void (*word)(Target&, const std::string& text)) {
  const auto find = [table](std::string_view name) {
    return std::find_if(table.begin(), table.end(), [name](const CommandLineOption<Target>& option) {
      return !option.name.empty() && option.name == name;
    });
  };
  CommandLineWords words(args, forms);
  while (const auto next = words.next([&](std::string_view name) { return find(name) != table.end(); })) {
    if (next->name.empty()) {
      word(target, std::string(next->text));
      continue;
    }
    const CommandLineOption<Target>& option = *find(next->name);
    if (option.argument.empty()) {
      words.noValue(*next);
      option.take(target, option.name, {});
    } else {
      option.take(target, option.name, words.value(*next, option.what));
    }
  }
}

// One line of help: "  --name ARGUMENT", blanks up to column, the help,
// its further lines indented to column.
std::string optionHelpLine(std::string_view name, std::string_view argument, std::string_view help, std::size_t column);

// Two columns past the widest "  --name ARGUMENT" of the table.
template <class Target>
std::size_t optionHelpColumn(std::span<const CommandLineOption<Target>> table) {
  std::size_t widest = 0;
  for (const CommandLineOption<Target>& option : table)
    if (!option.name.empty() && !option.help.empty())
      widest = std::max(widest, 2 + option.name.size() + (option.argument.empty() ? 0 : 1 + option.argument.size()));
  return widest + 2;
}

// The table as help text, its headings included.
template <class Target>
std::string optionHelp(std::span<const CommandLineOption<Target>> table) {
  const std::size_t column = optionHelpColumn(table);
  std::string text;
  for (const CommandLineOption<Target>& option : table) {
    if (option.name.empty())
      text += "\n" + (option.help.empty() ? std::string() : std::string(option.help) + "\n");
    else if (!option.help.empty())
      text += optionHelpLine(option.name, option.argument, option.help, column);
  }
  return text;
}

}  // namespace vinylorn
