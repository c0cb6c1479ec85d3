// Command-line options of the door.
#include "src/options.h"

#include <string_view>
#include <vector>

namespace vinylorn {

namespace {

// [HOST:]PORT; a host is required when hostRequired. Port 0 lets the
// system choose (a listener says which on stderr).
void checkAddress(std::string_view option, std::string_view address, bool hostRequired) {
  // The last colon divides the address, so the host may contain colons: "[::1]:2323" gives host
  // "[::1]" and port "2323". Without a colon the whole text is the port.
  const std::size_t colon = address.rfind(':');
  const std::string_view host = colon == std::string_view::npos ? std::string_view{} : address.substr(0, colon);
  const std::string_view port = colon == std::string_view::npos ? address : address.substr(colon + 1);
  const std::string format = hostRequired ? "HOST:PORT" : "[HOST:]PORT";
  // A colon with nothing before it is refused even where the host is optional: for --listen "2323"
  // passes and ":2323" does not.
  if ((hostRequired || colon != std::string_view::npos) && host.empty())
    throw OptionError(std::string(option) + " needs " + format + ", not '" + std::string(address) + "'");
  const auto number = wholeNumber(port, 65535);
  // hostRequired also marks an outgoing connection, for which port 0 names nothing to reach.
  if (!number || (hostRequired && *number == 0)) throw badValue(option, port, "a port number");
}

using OptionRule = CommandLineOption<Options>;

// At most one option names the caller's connection.
void connection(Options& options, std::string_view name, PortSettings::Kind kind) {
  // Kind::None means that nothing is chosen yet, so giving the same connection option twice is
  // refused as well.
  if (options.port.kind != PortSettings::Kind::None)
    throw OptionError(std::string(name) + ": only one of --stdio, --socket, --listen, --connect and --tty");
  options.port.kind = kind;
}

// With the kind as a template argument, each connection that takes no value gets a plain function
// of the signature the table expects, without a lambda in its row.
template <PortSettings::Kind kind>
void connectTo(Options& options, std::string_view name, const std::string&) {
  connection(options, name, kind);
}

// The member pointer is a template argument, so one body serves every simple switch. It only sets
// the flag, so repeating a switch changes nothing.
template <bool Options::*flag>
void setFlag(Options& options, std::string_view, const std::string&) {
  options.*flag = true;
}

// Stores the text as given; a later call for the same field replaces the earlier value.
template <std::string Options::*field>
void setText(Options& options, std::string_view, const std::string& value) {
  options.*field = value;
}

// Parsing and the help text both read this table, so one new row makes an option accepted and
// listed. A row gives the name, the placeholder for its value (empty when it takes none), what
// that value is, the help line and the function to run. Rows that set only help are headings.
constexpr OptionRule optionTable[] = {
    {.help = "The caller's connection (without one of these, the serial port of the drop file):"},
    {"--stdio", "", "", "standard input and output", connectTo<PortSettings::Kind::Stdio>},
    {"--socket", "FD", "a descriptor number", "an inherited connected socket, telnet handling on",
     [](Options& options, std::string_view name, const std::string& value) {
       // The limit, 1048576, keeps the number well within the int it is cast to below.
       const auto descriptor = wholeNumber(value, 1 << 20);
       if (!descriptor) throw badValue(name, value, "a descriptor number");
       options.port.socketDescriptor = static_cast<int>(*descriptor);
       connection(options, name, PortSettings::Kind::Socket);
     }},
    {"--raw", "", "", "with --socket: plain bytes, no telnet handling",
     [](Options& options, std::string_view, const std::string&) { options.port.raw = true; }},
    {"--listen", "[HOST:]PORT", "[HOST:]PORT", "wait for one telnet connection (loopback by default)",
     [](Options& options, std::string_view name, const std::string& value) {
       // Storing before checking does no harm to a refused address: the exception leaves
       // parseOptions, and the Options being filled are lost with it.
       options.port.address = value;
       checkAddress(name, value, false);
       connection(options, name, PortSettings::Kind::Listen);
     }},
    {"--connect", "HOST:PORT", "HOST:PORT", "connect out to a board waiting for its door",
     [](Options& options, std::string_view name, const std::string& value) {
       options.port.address = value;
       checkAddress(name, value, true);
       connection(options, name, PortSettings::Kind::Connect);
     }},
    {"--tty", "DEVICE", "a device", "a serial line",
     [](Options& options, std::string_view name, const std::string& value) {
       // The device name is not examined here; a wrong one shows only when connectionFor opens the
       // port.
       options.port.device = value;
       connection(options, name, PortSettings::Kind::Tty);
     }},
    {"--utf8", "", "", "the caller's terminal speaks UTF-8, not code page 437", setFlag<&Options::utf8>},
    {"--stall", "SECONDS", "a number of seconds", "a caller who takes no output this long is gone (60)",
     [](Options& options, std::string_view name, const std::string& value) {
       // wholeNumber applies the upper limit, one day in seconds. Zero gets past it and needs its
       // own test, because the allowed range starts at 1.
       const auto seconds = wholeNumber(value, 86400);
       if (!seconds || *seconds == 0) throw badValue(name, value, "a number of seconds from 1 to 86400");
       options.port.stallSeconds = static_cast<int>(*seconds);
     }},
    {.help = "The sysop's console (the controlling terminal, except with --stdio):"},
    {"--console", "TTY", "a terminal device", "show the local screen on this terminal",
     setText<&Options::consoleTerminal>},
    {"--headless", "", "", "no local console", setFlag<&Options::headless>},
    {.help = "The node monitor (vinylorn-monitor watches the node and takes sysop keys):"},
    {"--monitor-dir", "DIR", "a folder", "its sockets go in DIR (default: monitor)", setText<&Options::monitorFolder>},
    {"--no-monitor", "", "", "offer no node monitor", setFlag<&Options::noMonitor>},
    {},
    {"--help", "", "", "this text", setFlag<&Options::help>},
    {"--version", "", "", "the version", setFlag<&Options::version>},
    {"--init", "DIR", "a folder", "set up a node folder: door.cfg, screens, scripts, database",
     setText<&Options::initFolder>},
};

// The words that are no options become the board's command line.
void boardWord(Options& options, const std::string& word) {
  // Words are joined by one blank, so "door.cfg" and "LOCAL" become "door.cfg LOCAL". The test
  // keeps a blank from appearing before the first word.
  if (!options.commandLine.empty()) options.commandLine += ' ';
  options.commandLine += word;
}

}  // namespace

Options parseOptions(std::span<const char* const> args) {
  const std::vector<std::string> words(args.begin(), args.end());
  Options options;
  readCommandLine<Options>(optionTable, words, {}, options, boardWord);
  // Tested after all words are read, so --raw may stand before or after --socket. A test in the
  // row of --raw would refuse it whenever it came first.
  if (options.port.raw && options.port.kind != PortSettings::Kind::Socket)
    throw OptionError("--raw works with --socket only");
  return options;
}

std::string usageText() {
  std::string text =
      "Usage: vinylorn [OPTIONS] [CONFIG-FILE] [LOCAL] [/FD] [/IRQ] [%IRQ%]\n"
      "       vinylorn DELETE\n"
      "\n"
      "A BBS door: the board starts it for one caller with its configuration file,\n"
      "which names the drop file. LOCAL runs it for the sysop at the console.\n"
      "DELETE removes one record of the music database.\n";
  return text + optionHelp<Options>(optionTable);
}

}  // namespace vinylorn
