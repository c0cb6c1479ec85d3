// The door's own command-line options (long options), taken out of argv
// before the rest becomes the board's command line.
#pragma once

#include <span>
#include <string>

#include "core/command_line.h"
#include "platform/port.h"

namespace vinylorn {

struct Options {
  PortSettings port;            // kind None: the serial device of the caller's port
  std::string consoleTerminal;  // --console: the sysop's terminal
  bool headless = false;
  bool noMonitor = false;                 // --no-monitor: no node monitor socket
  std::string monitorFolder = "monitor";  // --monitor-dir
  bool utf8 = false;
  bool help = false;
  bool version = false;
  std::string initFolder;   // --init: set up this node folder and stop
  std::string commandLine;  // the remaining words joined with blanks
};

// A bad option or value; what() says which, for the sysop.
using OptionError = CommandLineError;

// args: argv without the program name.
Options parseOptions(std::span<const char* const> args);

std::string usageText();
inline constexpr const char* versionText = "vinylorn 1.0";

}  // namespace vinylorn
