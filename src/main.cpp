// Entry point: the options pick the caller's connection and the sysop's
// console, the rest of argv is the board's command line for the door.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "app/app.h"
#include "core/failure.h"
#include "door/door.h"
#include "door/exit_status.h"
#include "nodelink/monitor_endpoint.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/port.h"
#include "platform/process.h"
#include "platform/sysop_console.h"
#include "platform/utf8_port.h"
#include "src/init_folder.h"
#include "src/options.h"

namespace vinylorn {
namespace {

constexpr int mainLocation = 0;

// Compares device and inode, so two descriptors match when they lead to the same file or terminal,
// however each was opened. A descriptor that fstat rejects, such as a closed one, matches nothing.
bool sameFile(int first, int second) {
  struct stat a {};
  struct stat b {};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A line for the sysop on stderr, unless stderr is the caller's own line.
void sysopNote(const Options& options, const std::string& text) {
  // run passes the failure note along without testing it, so empty text has to mean that there is
  // nothing to say.
  if (text.empty()) return;
  if (options.port.kind == PortSettings::Kind::Stdio &&
      (sameFile(STDERR_FILENO, STDOUT_FILENO) || sameFile(STDERR_FILENO, STDIN_FILENO)))
    return;
  std::fprintf(stderr, "%s\n", text.c_str());
}

std::unique_ptr<SysopConsole> makeConsole(const Options& options, MonotonicClock& clock) {
  // Tested first, so --headless wins even when --console names a terminal.
  if (options.headless) return makeHeadlessConsole();
  // With --stdio the controlling terminal is the caller's.
  if (options.port.kind == PortSettings::Kind::Stdio && options.consoleTerminal.empty()) return makeHeadlessConsole();
  // A console that cannot be opened does not stop the door: a Failure here ends in the headless
  // console, with a note to the sysop where stderr allows it.
  try {
    return makeCursesConsole(options.consoleTerminal, clock);
  } catch (const Failure& failure) {
    // Boards start doors without a terminal: that is how most runs go, and
    // no fault. Said once, as information.
    if (options.consoleTerminal.empty())
      sysopNote(options, "vinylorn: no terminal here for the sysop's console; vinylorn-monitor shows the node");
    else
      sysopNote(options, "vinylorn: the sysop's console " + options.consoleTerminal + " cannot be opened (" +
                             failure.detail + "); vinylorn-monitor shows the node");
    return makeHeadlessConsole();
  }
}

// A connection option on the command line decides by itself; only Kind::None leaves the switch and
// turns to the drop file. There a DOOR32.SYS handle comes first, and a caller it does not settle
// gets a serial device.
std::unique_ptr<Port> connectionFor(const PortSettings& settings, const CallerRecord& caller, MonotonicClock& clock) {
  switch (settings.kind) {
    case PortSettings::Kind::Stdio:
      return makeStdioPort(settings.stallSeconds, clock);
    case PortSettings::Kind::Socket:
      return makeSocketPort(settings.socketDescriptor, !settings.raw, settings.stallSeconds, clock);
    case PortSettings::Kind::Listen:
      return makeListeningPort(settings.address, settings.stallSeconds, clock);
    case PortSettings::Kind::Connect:
      return makeConnectingPort(settings.address, settings.stallSeconds, clock);
    case PortSettings::Kind::Tty:
      return makeTtyPort(settings.device, settings.stallSeconds, clock);
    case PortSettings::Kind::None:
      break;
  }
  // DOOR32.SYS names the board's own handle: a socket, or the door's stdio.
  if (caller.dropFileType == DropFileType::Door32Sys) {
    // The handle itself is tested ahead of the comm type, so a connected socket is used whatever
    // type the drop file gives. Telnet handling is on: --raw cannot apply here, because
    // parseOptions accepts it with --socket only.
    if (isConnectedSocket(caller.door32Handle))
      return makeSocketPort(caller.door32Handle, true, settings.stallSeconds, clock);
    if (caller.door32CommType == 2) return makeStdioPort(settings.stallSeconds, clock);
  }
  // Ports in the drop file count from 1 and the device names from 0, so comPort 1 opens
  // /dev/ttyS0.
  return makeTtyPort("/dev/ttyS" + std::to_string(caller.comPort - 1), settings.stallSeconds, clock);
}

// ReportFailure may end the run by throwing ProgramEnd, whose status then counts. If it returns or
// throws anything else, the status is exitFailure, so no exception leaves the handlers in
// runApplication that call this.
int report(Door& door, int failureCode, int location, const std::string& detail) {
  try {
    door.ReportFailure(failureCode, location, detail);
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (...) {
  }
  return exitFailure;
}

// Turns the exceptions that end the application into an exit status. ProgramEnd brings its own;
// the others go through report first. The order of the handlers matters: bad_alloc and
// system_error derive from std::exception, so placed after that handler they would lose their own
// failure codes.
int runApplication(App& app, Door& door, const std::string& commandLine) {
  try {
    app.startApplication(commandLine);
  } catch (const ProgramEnd& end) {
    return end.status;
  } catch (const Failure& failure) {
    return report(door, failure.code, failure.location, failure.detail);
  } catch (const std::bad_alloc&) {
    return report(door, code::outOfMemory, mainLocation, "out of memory");
  } catch (const std::system_error& error) {
    return report(door, failureCodeForErrno(error.code().value()), mainLocation, error.what());
  } catch (const std::exception& error) {
    return report(door, code::illegalFunctionCall, mainLocation, error.what());
  } catch (...) {
    return report(door, code::illegalFunctionCall, mainLocation, "unexpected exception");
  }
}

// Carries the messages out of runDoor as strings of its own, because the door and console are gone
// by the time they are printed.
struct RunResult {
  int status = 0;
  std::string note;
  std::string warnings;
};

// Everything that holds a terminal lives in here, so both are restored
// before main says anything on stderr.
RunResult runDoor(const Options& options) {
  // The order of these locals is their order of life. They are destroyed in reverse, so app goes
  // before the door it uses, and the door before the monitor endpoint, console and clock handed to
  // it.
  SystemClock clock;
  SystemEnvironment environment;
  SpawnProcessRunner processes(clock);
  std::unique_ptr<SysopConsole> console = makeConsole(options, clock);
  // The connection is made only when the door calls this with the caller's record, since
  // connectionFor may need what the drop file says. With --utf8 the port is wrapped, so the door
  // uses it like any other.
  auto makePort = [settings = options.port, utf8 = options.utf8, &clock](const CallerRecord& caller) {
    std::unique_ptr<Port> port = connectionFor(settings, caller, clock);
    if (utf8) port = std::make_unique<Utf8Port>(std::move(port));
    return port;
  };
  std::unique_ptr<MonitorEndpoint> monitors =
      options.noMonitor ? makeNoMonitorEndpoint()
                        : makeMonitorEndpoint({options.monitorFolder, options.port.stallSeconds}, clock, clock);
  // The two flags worked out from the port kind differ only for --listen, which is true in the
  // first and false in the last. Without a connection option both are false.
  Door door(
      DoorPlatform{clock, *console, processes, environment, makePort, ".",
                   options.port.kind != PortSettings::Kind::None, monitors.get(), options.utf8,
                   options.port.kind != PortSettings::Kind::None && options.port.kind != PortSettings::Kind::Listen});
  App app(door, ".", clock);
  const int status = runApplication(app, door, options.commandLine);
  return {status, door.sysop().failureNote(), door.sysop().warningNote()};
}

int run(int argc, const char* const* argv) {
  Options options;
  try {
    // Skips the program name. The test keeps an argc of 0 from turning -1 into a huge length.
    options = parseOptions({argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)});
  } catch (const OptionError& error) {
    std::cerr << "vinylorn: " << error.what() << "\nTry 'vinylorn --help'.\n";
    return exitBadSetup;
  }
  // --help, --version, --init and DELETE are tried in this order, and the first one present ends
  // the run before a console or caller connection is set up.
  if (options.help) {
    std::cout << usageText();
    return exitOrderly;
  }
  if (options.version) {
    std::cout << versionText << "\n";
    return exitOrderly;
  }
  if (!options.initFolder.empty()) return initNodeFolder(options.initFolder, std::cout, std::cerr);
  if (isDeletionCommand(options.commandLine)) return deleteRecordMode(".", stdin, stdout);

  // Installed before runDoor opens the console and the connection, so that the handlers are in
  // place for as long as those exist.
  installHangupHandlers();
  try {
    const RunResult result = runDoor(options);
    // sysopNote adds a newline itself, so the last character is cut off here. The test for empty
    // text keeps size() - 1 from wrapping round.
    if (!result.warnings.empty()) sysopNote(options, result.warnings.substr(0, result.warnings.size() - 1));
    sysopNote(options, result.note);
    return result.status;
  } catch (const std::exception& error) {
    // Standard exceptions from setting up the monitor endpoint or the door arrive here;
    // runApplication has already turned those of the application into a status.
    sysopNote(options, std::string("vinylorn: ") + error.what());
    return exitFailure;
  }
}

}  // namespace
}  // namespace vinylorn

int main(int argc, char** argv) { return vinylorn::run(argc, argv); }
