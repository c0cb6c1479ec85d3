// DOOR.SYS: up to 52 lines, one value each, rewritten at exit in the 32, 33
// or 52 lines that the board's file had (one fewer from IcyBoard, which
// leaves out line 5).
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

constexpr int lineCode = 30;
constexpr int maxLines = 52;
// A file must reach the caller's time left and graphics mode.
constexpr int linesNeeded = 20;

using R = CallerRecord;

// Lines 1, 2, 17, 20 and 44 are converted by the code below the table.
const LineRule doorSysLines[] = {
    same(3, &R::dataBits),
    same(4, &R::nodeNumber),
    same(5, &R::portSpeed),
    same(6, &R::localDisplay),
    same(7, &R::printerOn),
    same(8, &R::pageBell),
    same(9, &R::callerAlarm),
    same(10, &R::callerName),
    same(11, &R::city),
    same(12, &R::homePhone),
    same(13, &R::dataPhone),
    same(14, &R::password),
    same(15, &R::securityLevel),
    same(16, &R::timesOn),
    kept(18),
    {19, &R::minutesLeftOnEntry, &R::minutesLeft},
    same(21, &R::pageLength),
    same(22, &R::expertMode),
    same(23, &R::conferencesJoined),
    same(24, &R::conference),
    same(25, &R::expirationDate),
    same(26, &R::userRecordNumber),
    same(27, &R::defaultProtocol),
    same(28, &R::uploads),
    same(29, &R::downloads),
    same(30, &R::downloadKToday),
    same(31, &R::downloadKLimit),
    same(32, &R::birthDate),
    kept(33),
    kept(34),
    kept(35),
    same(36, &R::alias),
    kept(37),
    same(38, &R::errorCorrected),
    kept(39),
    kept(40),
    same(41, &R::defaultColor),
    same(42, &R::timeCredits),
    same(43, &R::lastScanDate),
    same(45, &R::lastCallTime),
    same(46, &R::filesPerDayLimit),
    same(47, &R::filesToday),
    same(48, &R::uploadKTotal),
    same(49, &R::downloadKTotal),
    same(50, &R::comment),
    same(51, &R::doorsOpened),
    same(52, &R::messagesLeft),
};

// The port line, after the speed so that a bad port makes the call local.
void readPort(CallerRecord& caller, const std::string& line) {
  caller.comPortText = upperCase(line) == "LOCAL" ? std::string("COM0:") : line;
  caller.comPort = portAfterCom(caller.comPortText, lineCode);
  makeLocalUnlessModemPort(caller);
}

bool isYesNo(std::string_view line) {
  const std::string flag = upperCase(line);
  return flag == "Y" || flag == "N";
}

// IcyBoard leaves out line 5, the locked port speed: its lines 5 to 8 are
// already the four Y/N toggles, and the caller's name stands on line 9.
bool withoutPortSpeedLine(const LineList& lines) {
  for (int line = 5; line <= 8; ++line)
    if (!isYesNo(lines.line(line))) return false;
  return !isYesNo(lines.line(9));
}

std::vector<int> layoutWithoutPortSpeed() {
  std::vector<int> layout;
  for (int line = 1; line < maxLines; ++line) layout.push_back(line < 5 ? line : line + 1);
  return layout;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Two digits, a separator, two digits, a separator, two digits.
bool isShortDate(std::string_view date) {
  if (date.size() != 8) return false;
  for (std::size_t at : {0, 1, 3, 4, 6, 7})
    if (!isDigit(date[at])) return false;
  return true;
}

// mm/dd/yy as mm-dd-yy. Anything else ("Never." on a caller's first call
// under some boards) is no date the door can read: it is shown and written
// back as the board wrote it.
std::string lastCallDateOf(std::string_view line) {
  if (!isShortDate(line)) return std::string(line);
  return std::string(leftPart(line, 2)) + "-" + std::string(midPart(line, 3, 2)) + "-" +
         std::string(rightPart(line, 2));
}

}  // namespace

namespace {

void readDoorSysLines(CallerRecord& caller, const DropFileContext& context, int needed) {
  LineList lines = openTextDropFile(caller, DropFileType::DoorSys, lineCode, maxLines, needed, true);
  if (withoutPortSpeedLine(lines)) lines = inTableOrder(lines, layoutWithoutPortSpeed(), caller);

  caller.connectSpeed = lines.line(2);
  caller.keptLines[2] = lines.line(2);
  readPort(caller, lines.line(1));

  readLineRules(doorSysLines, lines, caller, lineCode);

  caller.lastCallDate = lastCallDateOf(lines.line(17));
  caller.graphicsText = upperCase(lines.line(20));
  caller.colourMode = caller.graphicsText == "GR" || caller.graphicsText == "RIP";
  setLogonTime(caller, lines.line(44).empty() ? clockTimeText(context.now) : lines.line(44));
}

}  // namespace

void readDoorSys(CallerRecord& caller, const DropFileContext& context) {
  readDoorSysLines(caller, context, linesNeeded);
}

void readDoorSysBesideUserinfo(CallerRecord& caller, const DropFileContext& context) {
  readDoorSysLines(caller, context, 0);
}

void writeDoorSys(CallerRecord& caller, const DropFileContext&) {
  std::vector<std::string> lines(maxLines);
  writeLineRules(doorSysLines, caller, lines);
  lines[0] = caller.comPortText;
  lines[1] = keptLine(caller, 2);
  lines[16] = caller.lastCallDate;
  lines[19] = caller.graphicsText;
  lines[43] = caller.logonTime;

  std::size_t count = 32;
  if (!keptLine(caller, 33).empty()) count = keptLine(caller, 34).empty() ? 33 : 52;
  lines.resize(count);
  replaceTextDropFile(caller, lines, lineCode);
}

}  // namespace vinylorn
