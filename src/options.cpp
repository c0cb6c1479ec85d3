// Command-line options of the door.
#include "src/options.h"

#include <charconv>
#include <optional>
#include <string_view>

namespace vinylorn {

namespace {

std::optional<long> wholeNumber(std::string_view text, long largest) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < 0 ||
      value > largest)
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
  void option(std::string_view arg) {
    std::string_view name = arg;
    std::optional<std::string_view> attached;
    if (const std::size_t equals = arg.find('='); equals != std::string_view::npos) {
      name = arg.substr(0, equals);
      attached = arg.substr(equals + 1);
    }
    const auto flag = [&](bool& target) {
      if (attached) throw OptionError(std::string(name) + " takes no value");
      target = true;
    };
    if (name == "--stdio") {
      if (attached) throw OptionError("--stdio takes no value");
      connection(name, PortSettings::Kind::Stdio);
    } else if (name == "--socket") {
      const std::string value = valueOf(name, attached, "a descriptor number");
      const auto descriptor = wholeNumber(value, 1 << 20);
      if (!descriptor) throw OptionError("--socket: '" + value + "' is not a descriptor number");
      connection(name, PortSettings::Kind::Socket);
      options_.port.socketDescriptor = static_cast<int>(*descriptor);
    } else if (name == "--listen") {
      options_.port.address = valueOf(name, attached, "[HOST:]PORT");
      checkAddress(name, options_.port.address, false);
      connection(name, PortSettings::Kind::Listen);
    } else if (name == "--connect") {
      options_.port.address = valueOf(name, attached, "HOST:PORT");
      checkAddress(name, options_.port.address, true);
      connection(name, PortSettings::Kind::Connect);
    } else if (name == "--tty") {
      options_.port.device = valueOf(name, attached, "a device");
      connection(name, PortSettings::Kind::Tty);
    } else if (name == "--stall") {
      const std::string value = valueOf(name, attached, "a number of seconds");
      const auto seconds = wholeNumber(value, 86400);
      if (!seconds || *seconds == 0)
        throw OptionError("--stall: '" + value + "' is not a number of seconds from 1 to 86400");
      options_.port.stallSeconds = static_cast<int>(*seconds);
    } else if (name == "--raw") {
      flag(options_.port.raw);
    } else if (name == "--console") {
      options_.consoleTerminal = valueOf(name, attached, "a terminal device");
    } else if (name == "--headless") {
      flag(options_.headless);
    } else if (name == "--no-monitor") {
      flag(options_.noMonitor);
    } else if (name == "--monitor-dir") {
      options_.monitorFolder = valueOf(name, attached, "a folder");
    } else if (name == "--utf8") {
      flag(options_.utf8);
    } else if (name == "--help") {
      flag(options_.help);
    } else if (name == "--version") {
      flag(options_.version);
    } else if (name == "--init") {
      options_.initFolder = valueOf(name, attached, "a folder");
    } else {
      throw OptionError("unknown option " + std::string(name));
    }
  }

  std::string valueOf(std::string_view name, std::optional<std::string_view> attached, std::string_view what) {
    if (attached) {
      if (attached->empty()) throw OptionError(std::string(name) + " needs " + std::string(what));
      return std::string(*attached);
    }
    if (index_ + 1 >= args_.size()) throw OptionError(std::string(name) + " needs " + std::string(what));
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

}  // namespace

Options parseOptions(std::span<const char* const> args) { return OptionReader(args).read(); }

std::string usageText() {
  return "Usage: vinylorn [OPTIONS] [CONFIG-FILE] [LOCAL] [/FD] [/IRQ] [%IRQ%]\n"
         "       vinylorn DELETE\n"
         "\n"
         "A BBS door: the board starts it for one caller with its configuration file,\n"
         "which names the drop file. LOCAL runs it for the sysop at the console.\n"
         "DELETE removes one record of the music database.\n"
         "\n"
         "The caller's connection (without one of these, the serial port of the drop file):\n"
         "  --stdio               standard input and output\n"
         "  --socket FD           an inherited connected socket, telnet handling on\n"
         "  --raw                 with --socket: plain bytes, no telnet handling\n"
         "  --listen [HOST:]PORT  wait for one telnet connection (loopback by default)\n"
         "  --connect HOST:PORT   connect out to a board waiting for its door\n"
         "  --tty DEVICE          a serial line\n"
         "  --utf8                the caller's terminal speaks UTF-8, not code page 437\n"
         "  --stall SECONDS       a caller who takes no output this long is gone (60)\n"
         "\n"
         "The sysop's console (the controlling terminal, except with --stdio):\n"
         "  --console TTY         show the local screen on this terminal\n"
         "  --headless            no local console\n"
         "\n"
         "The node monitor (vinylorn-monitor watches the node and takes sysop keys):\n"
         "  --monitor-dir DIR     its sockets go in DIR (default: monitor)\n"
         "  --no-monitor          offer no node monitor\n"
         "\n"
         "  --help                this text\n"
         "  --version             the version\n"
         "  --init DIR            set up a node folder: door.cfg, screens, scripts, database\n";
}

}  // namespace vinylorn
