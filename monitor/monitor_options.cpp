#include "monitor/monitor_options.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace vinylorn {

namespace {

// ^X or Ctrl-X, for the control characters the door reads as nothing: not
// NUL, backspace, Enter or ESC, which are the sysop's typing or keys.
std::optional<char> controlKey(std::string_view text) {
  // No prefix here begins another, so their order does not matter; "^]", "Ctrl-]" and "C-]" all
  // give the same key.
  constexpr std::string_view prefixes[] = {"^", "Ctrl-", "ctrl-", "C-"};
  const auto prefix = std::find_if(std::begin(prefixes), std::end(prefixes),
                                   [text](std::string_view p) { return text.starts_with(p); });
  if (prefix == std::end(prefixes)) return std::nullopt;
  text.remove_prefix(prefix->size());
  if (text.size() != 1) return std::nullopt;
  char letter = text[0];
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  // Leaving out '@' keeps NUL from coming out of the next step, and '?' is refused as well.
  if (letter < 'A' || letter > '_') return std::nullopt;
  // Flipping bit 0x40 maps the letter to its control code: 'X' is 0x58 and gives 0x18, ']' is 0x5D
  // and gives 0x1D.
  const char code = static_cast<char>(letter ^ 0x40);
  if (code == '\b' || code == '\n' || code == '\r' || code == '\x1b') return std::nullopt;
  return code;
}

// The same flip backwards: 0x1D gives ']' and so "Ctrl-]", whichever spelling was typed.
std::string keyName(char code) { return std::string("Ctrl-") + static_cast<char>(code ^ 0x40); }

}  // namespace

bool isNodeNumber(const std::string& target) {
  const auto number = [](std::string_view text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const std::size_t dash = target.find('-');
  if (dash == std::string::npos) return number(target);
  return number(std::string_view(target).substr(0, dash)) && number(std::string_view(target).substr(dash + 1));
}

namespace {

using MonitorOption = CommandLineOption<MonitorOptions>;

template <bool MonitorOptions::*flag>
void setFlag(MonitorOptions& options, std::string_view, const std::string&) {
  options.*flag = true;
}

void detachKey(MonitorOptions& options, std::string_view, const std::string& text) {
  const std::optional<char> code = controlKey(text);
  if (!code)
    throw MonitorOptionError("--detach-key: '" + text +
                             "' is no control key the door ignores (^A to ^_, not ^H, ^J, ^M or ^[)");
  options.detachKey = *code;
  options.detachKeyName = keyName(*code);
}

constexpr MonitorOption optionTable[] = {
    {},
    {"--monitor-dir", "DIR", "a folder", "the door's monitor folder (default: monitor, as in the\ndoor's own folder)",
     [](MonitorOptions& options, std::string_view, const std::string& value) { options.folder = value; }},
    {"--json", "", "", "the listing for scripts", setFlag<&MonitorOptions::json>},
    {"--detach-key", "KEY", "a key such as ^]",
     "the key that detaches, leaving the call as it is\n(default: ^], that is Ctrl-])", detachKey},
    {"--help", "", "", "this text", setFlag<&MonitorOptions::help>},
    {"--version", "", "", "the version", setFlag<&MonitorOptions::version>},
};

void nodeWord(MonitorOptions& options, const std::string& word) {
  if (!options.target.empty()) throw MonitorOptionError("one node at a time, not '" + word + "' too");
  options.target = word;
}

}  // namespace

MonitorOptions parseMonitorOptions(std::span<const char* const> args) {
  const std::vector<std::string> words(args.begin(), args.end());
  MonitorOptions options;
  readCommandLine<MonitorOptions>(optionTable, words, {.singleDashOptions = true}, options, nodeWord);
  if (options.json && !options.target.empty()) throw MonitorOptionError("--json is for the listing, not with a node");
  return options;
}

std::string monitorUsage() {
  return "Usage: vinylorn-monitor [--monitor-dir DIR] [--json]\n"
         "       vinylorn-monitor [--monitor-dir DIR] [--detach-key KEY] NODE|SOCKET\n"
         "\n"
         "Without a node, lists the nodes running the door: node, caller, minutes\n"
         "left, where the caller is and how long the call has run.\n"
         "With a node number (or the path of a node's socket), shows that node's\n"
         "local screen with its status rows on this terminal (80x25 or larger) and\n"
         "takes the sysop keys: the arrows, HOME, F3, F4, F5, F7, F8, F9, F10, ALT-X,\n"
         "ALT-N, and typing in chat. F5 runs your shell here, in the door's folder.\n" +
         optionHelp<MonitorOptions>(optionTable);
}

}  // namespace vinylorn
