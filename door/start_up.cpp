// Door start-up: the command line, the configuration file, the drop file,
// the first status rows and the caller's connection.
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/numbers.h"
#include "core/text.h"
#include "door/door.h"
#include "door/exit_status.h"
#include "door/screen_layout.h"
#include "dropfiles/drop_file.h"
#include "platform/files.h"
#include "platform/port.h"

namespace vinylorn {

namespace {

constexpr int configurationLocation = 10;
constexpr int commandLineLocation = 5;
constexpr int portLocation = 15;

// The words of the command line that are options rather than the path.
struct CommandWords {
  bool local = false;
  bool fossil = false;
  bool irqFromEnvironment = false;
  std::optional<std::string> irqDigits;  // after the first "/n"
  std::string configurationPath;         // the first other word, in its own case
};

// A slash and one or two digits: "/5" and "/15" pass, while "/", "/123" and "/FD" do not.
bool isIrqWord(std::string_view word) {
  if (word.size() < 2 || word.size() > 3 || word[0] != '/') return false;
  for (char c : word.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

// Only blanks separate words, so a path that contains one is cut: "my door.cfg" gives the path
// "my". Other words after the path are ignored.
CommandWords classifyWords(std::string_view text) {
  CommandWords words;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    // At the last word this steps one past the end of the text, which ends the loop; runs of
    // blanks give empty words, skipped below.
    start = end + 1;
    if (word.empty()) continue;
    // The upper-cased copy serves the comparisons only; the path is taken from the word as typed,
    // since letter case counts in Linux file names.
    const std::string upper = upperCase(word);
    if (upper == "LOCAL") {
      words.local = true;
    } else if (upper == "/FD") {
      words.fossil = true;
    } else if (upper == "%IRQ%" || upper == "/%IRQ%" || upper == "*%IRQ%") {
      // The word is the literal text "%IRQ%", still unreplaced; commandLineResults looks the
      // variable up itself.
      words.irqFromEnvironment = true;
    } else if (isIrqWord(word)) {
      if (!words.irqDigits) words.irqDigits = std::string(word.substr(1));
    } else if (words.configurationPath.empty()) {
      words.configurationPath = std::string(word);
    }
  }
  return words;
}

// Each token's first occurrence, found in any letter case, becomes the
// variable's value as it is.
std::string replaceTokens(std::string text, const Environment& environment) {
  static constexpr std::array<std::string_view, 4> names = {"PCBDRIVE", "PCBDIR", "PCBNODE", "WCNODEID"};
  for (std::string_view name : names) {
    const std::string token = "%" + std::string(name) + "%";
    const std::size_t at = upperCase(text).find(token);
    if (at != std::string::npos) text.replace(at, token.size(), environment.value(name));
  }
  return text;
}

void printLines(LocalScreen& screen, const std::vector<std::string_view>& lines) {
  screen.setAttribute(attribute::plain);
  screen.newLine();
  for (std::string_view line : lines) {
    screen.print(line);
    screen.newLine();
  }
}

// The command line's words as the start-up results; no configuration yet.
StartUpResults commandLineResults(std::string_view text, const Environment& environment) {
  // %IRQ% wins over "/n" wherever the two stand on the line. With "/5" alone the digits "5" give
  // IRQ 5; with neither word it stays 0.
  const CommandWords words = classifyWords(text);
  StartUpResults results{.commandLine = words.configurationPath, .localRun = words.local, .useFossil = words.fossil};
  if (words.irqFromEnvironment)
    results.uartIrq = roundHalfEven(readNumber(environment.value("IRQ")), commandLineLocation);
  else if (words.irqDigits)
    results.uartIrq = roundHalfEven(readNumber(*words.irqDigits), commandLineLocation);
  return results;
}

constexpr std::string_view knownDropFileNames =
    "DOOR32.SYS, DOOR.SYS, DORINFOx.DEF, PCBOARD.SYS, USERS.SYS, CALLINFO.BBS, SFDOORS.DAT, USERINFO.DAT, "
    "GTUSER.BBS or TRIBBS.SYS";

// Released, not hung up, once what the caller was told has been taken.
[[noreturn]] void endOnConfigurationError(Door& door) {
  try {
    if (door.line().port()) door.line().port()->close();
  } catch (...) {
  }
  throw ProgramEnd{exitBadSetup};
}

// DOOR32.SYS comm type 0 says nobody is on the line, yet some boards write
// it beside the caller's connected socket: a live socket is a caller.
void takeADoor32SocketAsTheCaller(CallerRecord& caller) {
  if (caller.dropFileType == DropFileType::Door32Sys && caller.connectSpeed == "LOCAL" &&
      isConnectedSocket(caller.door32Handle))
    caller.connectSpeed = caller.portSpeed;
}

// No caller has more than a day left. A board that writes more into
// DOOR32.SYS has its time line wrong (one writes seconds there); the call
// goes on with what it says, and the sysop is told.
void warnOfImpossibleTime(Door& door) {
  constexpr int minutesPerDay = 1440;
  const CallerRecord& caller = door.caller;
  if (caller.dropFileType != DropFileType::Door32Sys || caller.minutesLeftOnEntry <= minutesPerDay) return;
  door.LogWarning(caller.dropFilePath + " line 9 gives the caller " + std::to_string(caller.minutesLeftOnEntry) +
                  " minutes left, more than a day has; the board writes that line wrong (see the door's board guide)");
}

}  // namespace

void Door::tellCallerOnSetUpError() {
  try {
    tellCallerTheDoorMustClose();
  } catch (...) {
    // A caller already gone is told nothing.
  }
}

// What the readers' stops show on the local screen before the run ends.
void Door::endOnDropFileStop(const DropFileStop& stop) {
  LocalScreen& local = screen();
  switch (stop.kind) {
    case DropFileStop::Kind::UnknownName:
      LogConfigurationError(startUp_.commandLine, 1,
                            "\"" + caller.dropFilePath + "\" names no drop file the door reads; " +
                                "expected a path ending in " + std::string(knownDropFileNames));
      tellCallerOnSetUpError();
      ringBell(local);
      printLines(local, {"Configuration error!  You must specify the path to one of the following:",
                         "USERS.SYS, PCBOARD.SYS, DOOR.SYS, DOOR32.SYS, CALLINFO.BBS, USERINFO.DAT,",
                         "DORINFOx.DEF, SFDOORS.DAT, GTUSER.BBS or TRIBBS.SYS"});
      refreshConsole(true);
      pauseSeconds(3, false);
      break;
    case DropFileStop::Kind::Missing:
      local.clearWindow();
      ringBell(local);
      local.setAttribute(attribute::lightRed);
      local.setCursor(19, 20);
      local.print("Error reading System File!!");
      refreshConsole(true);
      pauseSeconds(4, true);
      ReportFailure(code::fileNotFound, stop.lineCode,
                    "drop file " + caller.dropFilePath + " (line 1 of " + startUp_.commandLine + ") cannot be read");
    case DropFileStop::Kind::PcboardSysShort:
      LogForSysop("Error reading PCBOARD.SYS: " + caller.dropFilePath + " is shorter than the 128 bytes of its record");
      tellCallerOnSetUpError();
      ringBell(local);
      printLines(local, {"Error reading PCBOARD.SYS"});
      refreshConsole(true);
      pauseSeconds(4, true);
      break;
    case DropFileStop::Kind::BlankConnectSpeed:
    case DropFileStop::Kind::NothingToWrite:
      break;
  }
  endOnConfigurationError(*this);
}

void Door::DoorStartUp(std::string_view commandLineText) {
  caller.sysopTimeAdjust = 0;
  caller.doorStartMinute = watch_.MinuteOfDay();
  watch_.noteActivity(watch_.SecondsOfDay());
  output_.placeCursor(1, 1);

  useStartUp(commandLineResults(commandLineText, environment()));
  if (startUp_.localRun) {
    applyLocalDefaults();
  } else {
    startUp_.configurationLines = readConfiguration();
    try {
      ReadDropFile(caller, DropFileContext{environment(), clock().now(), startUp_.configurationLines});
    } catch (const DropFileStop& stop) {
      endOnDropFileStop(stop);
    }
    takeADoor32SocketAsTheCaller(caller);
    warnOfImpossibleTime(*this);
  }

  if (caller.firstName.empty()) {
    const std::size_t blank = caller.callerName.find(' ');
    if (blank != std::string::npos) caller.firstName = caller.callerName.substr(0, blank);
  }
  caller.localMode = caller.connectSpeed == "LOCAL" && !platform_.connectionNamed;
  sysop_.DrawStatusLine();
  output_.placeCursor(screen().cursorRow(), screen().cursorColumn());
  sysop_.openNodeMonitor();
  if (!caller.localMode) openCallerPort();
}

// The application's title and version, for the status rows and the farewell.
void Door::nameDoor(std::string_view title, std::string_view version) {
  caller.doorTitle = title;
  caller.doorVersion = version;
}

void Door::applyLocalDefaults() {
  caller.callerName = "SysOp";
  caller.firstName = "SysOp";
  caller.minutesLeftOnEntry = 999;
  caller.timesOn = 1;
  caller.bbsName = "Local";
  caller.comPort = 1;
  caller.nodeNumber = 1;
  caller.localMode = true;
  caller.localDisplay = true;
  caller.ansiMode = true;
  caller.colourMode = true;
  caller.logonTime = clockTimeText(clock().now());
  caller.logonMinute = minuteOfDay(caller.logonTime);
  const ClockReading today = clock().now();
  caller.lastCallDate = twoDigitText(today.month) + twoDigitText(today.day) + twoDigitText(today.year % 100);
  caller.connectSpeed = "LOCAL";
  caller.portSpeed = "LOCAL";
}

std::vector<std::string> Door::readConfiguration() {
  const std::string& commandLine = startUp_.commandLine;
  if (commandLine.empty()) {
    LogConfigurationError("the command line", 0,
                          "names no configuration file; expected its path after the options, "
                          "as in: vinylorn --stdio door.cfg");
    tellCallerOnSetUpError();
    showErrorBanner("No Configuration file has been specified!", attribute::plain);
    refreshConsole(true);
    pauseSeconds(3, false);
    endOnConfigurationError(*this);
  }
  const auto inFolder = [this](const std::string& name) {
    std::filesystem::path path(name);
    return path.is_absolute() ? path : folder() / path;
  };
  const std::filesystem::path path = findIgnoringCase(inFolder(commandLine));
  const std::optional<std::string> content = readBoardFile(path, configurationLocation);
  if (!content) throw Failure(code::fileNotFound, configurationLocation, "configuration file " + path.string());
  std::vector<std::string> configurationLines = splitLines(*content);
  if (configurationLines.size() < 4)
    throw Failure(code::inputPastEnd, configurationLocation,
                  "configuration file " + path.string() + " has " + std::to_string(configurationLines.size()) +
                      " lines; expected 4: the drop file's path, the board's name, the sysop's first and last name");

  // The path keeps its letter case (Linux file names); the formats are
  // told apart on the upper-cased text.
  caller.dropFilePath = inFolder(replaceTokens(trim(configurationLines[0]), environment())).string();
  caller.bbsName = trim(configurationLines[1]);
  caller.sysopFirstName = trim(configurationLines[2]);
  caller.sysopLastName = trim(configurationLines[3]);
  caller.sysopName = caller.sysopFirstName + " " + caller.sysopLastName;
  return configurationLines;
}

void Door::openCallerPort() {
  if (!line_.port()) line_.use(platform_.makePort(caller), platform_.utf8Caller);
  if (!line_.port()) throw Failure(code::deviceUnavailable, portLocation, "no connection to the caller");
  line_.port()->open();
}

}  // namespace vinylorn
