// Command-line options of the door.
#include "src/options.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace vinylorn {

namespace {

std::optional<long> wholeNumber(std::string_view text, long largest) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0 || value > largest)
    return std::nullopt;
  return value;
}

// [HOST:]PORT; a host is required when hostRequired. Port 0 lets the
// system choose (a listener says which on stderr).
void checkAddress(std::string_view option, std::string_view address, bool hostRequired) {
  const std::size_t colon = address.rfind(':');
  const std::string_view host = colon == std::string_view::npos ? std::string_view{} : address.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? address : address.substr(colon + 1);
  const std::string format = hostRequired ? "HOST:PORT" : "[HOST:]PORT";
  if ((hostRequired || colon != std::string_view::npos) && host.empty())
    throw OptionError(std::string(option) + " needs " + format + ", not '" + std::string(address) + "'");
  const auto number = wholeNumber(port, 65535);
  if (!number || (hostRequired && *number == 0))
    throw OptionError(std::string(option) + ": '" + std::string(port) + "' is not a port number");
}

// How a rule takes its value (empty for an option without one) into the options.
using TakeValue = void (*)(Options&, const std::string&);

struct OptionRule {
  std::string_view name;
  std::string_view argument;  // in the usage; empty: the option takes no value
  std::string_view what;      // the value as a message names it
  std::string_view help;
  TakeValue take;
  PortSettings::Kind connection = PortSettings::Kind::None;  // at most one option names a connection
};

struct OptionGroup {
  std::string_view heading;  // empty: the group follows a blank line alone
  std::span<const OptionRule> rules;
};

void noValue(Options&, const std::string&) {}

template <bool Options::*flag>
void setFlag(Options& options, const std::string&) {
  options.*flag = true;
}

template <std::string Options::*field>
void setText(Options& options, const std::string& value) {
  options.*field = value;
}

constexpr OptionRule connectionOptions[] = {
    {"--stdio", "", "", "standard input and output", noValue, PortSettings::Kind::Stdio},
    {"--socket", "FD", "a descriptor number", "an inherited connected socket, telnet handling on",
     [](Options& options, const std::string& value) {
       const auto descriptor = wholeNumber(value, 1 << 20);
       if (!descriptor) throw OptionError("--socket: '" + value + "' is not a descriptor number");
       options.port.socketDescriptor = static_cast<int>(*descriptor);
     },
     PortSettings::Kind::Socket},
    {"--raw", "", "", "with --socket: plain bytes, no telnet handling",
     [](Options& options, const std::string&) { options.port.raw = true; }},
    {"--listen", "[HOST:]PORT", "[HOST:]PORT", "wait for one telnet connection (loopback by default)",
     [](Options& options, const std::string& value) {
       options.port.address = value;
       checkAddress("--listen", value, false);
     },
     PortSettings::Kind::Listen},
    {"--connect", "HOST:PORT", "HOST:PORT", "connect out to a board waiting for its door",
     [](Options& options, const std::string& value) {
       options.port.address = value;
       checkAddress("--connect", value, true);
     },
     PortSettings::Kind::Connect},
    {"--tty", "DEVICE", "a device", "a serial line",
     [](Options& options, const std::string& value) { options.port.device = value; }, PortSettings::Kind::Tty},
    {"--utf8", "", "", "the caller's terminal speaks UTF-8, not code page 437", setFlag<&Options::utf8>},
    {"--stall", "SECONDS", "a number of seconds", "a caller who takes no output this long is gone (60)",
     [](Options& options, const std::string& value) {
       const auto seconds = wholeNumber(value, 86400);
       if (!seconds || *seconds == 0)
         throw OptionError("--stall: '" + value + "' is not a number of seconds from 1 to 86400");
       options.port.stallSeconds = static_cast<int>(*seconds);
     }},
};

constexpr OptionRule consoleOptions[] = {
    {"--console", "TTY", "a terminal device", "show the local screen on this terminal",
     setText<&Options::consoleTerminal>},
    {"--headless", "", "", "no local console", setFlag<&Options::headless>},
};

constexpr OptionRule monitorOptions[] = {
    {"--monitor-dir", "DIR", "a folder", "its sockets go in DIR (default: monitor)", setText<&Options::monitorFolder>},
    {"--no-monitor", "", "", "offer no node monitor", setFlag<&Options::noMonitor>},
};

constexpr OptionRule runOptions[] = {
    {"--help", "", "", "this text", setFlag<&Options::help>},
    {"--version", "", "", "the version", setFlag<&Options::version>},
    {"--init", "DIR", "a folder", "set up a node folder: door.cfg, screens, scripts, database",
     setText<&Options::initFolder>},
};

constexpr OptionGroup optionGroups[] = {
    {"The caller's connection (without one of these, the serial port of the drop file):", connectionOptions},
    {"The sysop's console (the controlling terminal, except with --stdio):", consoleOptions},
    {"The node monitor (vinylorn-monitor watches the node and takes sysop keys):", monitorOptions},
    {"", runOptions},
};

const OptionRule* findOption(std::string_view name) {
  for (const OptionGroup& group : optionGroups)
    for (const OptionRule& rule : group.rules)
      if (rule.name == name) return &rule;
  return nullptr;
}

struct OptionWord {
  std::string_view name;
  std::optional<std::string_view> attached;  // the value after "="
};

OptionWord splitOptionWord(std::string_view arg) {
  const std::size_t equals = arg.find('=');
  if (equals == std::string_view::npos) return {arg, std::nullopt};
  return {arg.substr(0, equals), arg.substr(equals + 1)};
}

class OptionReader {
 public:
  explicit OptionReader(std::span<const char* const> args) : args_(args) {}

  Options read() {
    bool optionsEnded = false;
    std::string words;
    for (index_ = 0; index_ < args_.size(); ++index_) {
      const std::string_view arg = args_[index_];
      if (!optionsEnded && arg == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && arg.starts_with("--")) {
        option(arg);
      } else {
        if (!words.empty()) words += ' ';
        words += arg;
      }
    }
    if (options_.port.raw && options_.port.kind != PortSettings::Kind::Socket)
      throw OptionError("--raw works with --socket only");
    options_.commandLine = std::move(words);
    return options_;
  }

 private:
  // "--name", "--name value" or "--name=value".
  void option(std::string_view arg) {
    const OptionWord word = splitOptionWord(arg);
    const OptionRule* rule = findOption(word.name);
    if (!rule) throw OptionError("unknown option " + std::string(word.name));
    rule->take(options_, valueOf(*rule, word.attached));
    if (rule->connection != PortSettings::Kind::None) connection(word.name, rule->connection);
  }

  std::string valueOf(const OptionRule& rule, std::optional<std::string_view> attached) {
    if (rule.argument.empty()) {
      if (attached) throw OptionError(std::string(rule.name) + " takes no value");
      return {};
    }
    const std::string missing = std::string(rule.name) + " needs " + std::string(rule.what);
    if (attached) {
      if (attached->empty()) throw OptionError(missing);
      return std::string(*attached);
    }
    if (index_ + 1 >= args_.size()) throw OptionError(missing);
    return args_[++index_];
  }

  void connection(std::string_view name, PortSettings::Kind kind) {
    if (options_.port.kind != PortSettings::Kind::None)
      throw OptionError(std::string(name) + ": only one of --stdio, --socket, --listen, --connect and --tty");
    options_.port.kind = kind;
  }

  std::span<const char* const> args_;
  std::size_t index_ = 0;
  Options options_;
};

// "  --listen [HOST:]PORT  wait for ...": the help starts in column 25.
std::string usageLine(const OptionRule& rule) {
  std::string left = "  " + std::string(rule.name);
  if (!rule.argument.empty()) left += " " + std::string(rule.argument);
  left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
  return left + std::string(rule.help) + "\n";
}

}  // namespace

Options parseOptions(std::span<const char* const> args) { return OptionReader(args).read(); }

std::string usageText() {
  std::string text =
      "Usage: vinylorn [OPTIONS] [CONFIG-FILE] [LOCAL] [/FD] [/IRQ] [%IRQ%]\n"
      "       vinylorn DELETE\n"
      "\n"
      "A BBS door: the board starts it for one caller with its configuration file,\n"
      "which names the drop file. LOCAL runs it for the sysop at the console.\n"
      "DELETE removes one record of the music database.\n";
  for (const OptionGroup& group : optionGroups) {
    text += "\n";
    if (!group.heading.empty()) text += std::string(group.heading) + "\n";
    for (const OptionRule& rule : group.rules) text += usageLine(rule);
  }
  return text;
}

}  // namespace vinylorn
