// CALLINFO.BBS: up to 36 lines with the connect speed as a one-digit code;
// all 36 are written back, or the lines of a file that holds extra speed
// codes, as it held them.
#include <algorithm>
#include <array>

#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

constexpr int lineCode = 20;
// A file must reach the caller's time left and graphics mode.
constexpr int linesNeeded = 6;
constexpr int maxLines = 36;

using R = CallerRecord;

struct SpeedCode {
  std::string_view code;
  std::string_view speed;
};

constexpr std::array<SpeedCode, 6> speedCodes{{
    {"0", "2400"},
    {"1", "300"},
    {"2", "1200"},
    {"3", "9600"},
    {"4", "19200"},
    {"5", "LOCAL"},
}};

// Lines 2, 11, 18, 28, 29, 31, 33 and 35 are converted by the code below the
// table.
const LineRule callinfoLines[] = {
    same(1, &R::callerName),
    same(3, &R::city),
    same(4, &R::securityLevel),
    {5, &R::minutesLeftOnEntry, &R::minutesLeft},
    same(6, &R::graphicsText),
    same(7, &R::password),
    same(8, &R::userRecordNumber),
    {9, {}, &R::minutesUsed},
    kept(10),
    kept(11),
    same(12, &R::conferencesJoined),
    same(13, &R::filesToday),
    same(14, &R::downloadKLimit),
    same(15, &R::downloadKToday),
    keptNumber32(16),
    same(17, &R::homePhone),
    kept(18),
    same(19, &R::expertMode),
    same(20, &R::defaultProtocol),
    same(21, &R::lastScanDate),
    same(22, &R::timesOn),
    same(23, &R::pageLength),
    kept(24),
    same(25, &R::uploads),
    same(26, &R::downloads),
    kept(27),
    kept(28),
    same(30, &R::birthDate),
    {31, {}, &R::portSpeed},
    kept(32),
    kept(33),
    kept(34),
    kept(36),
};

std::string speedOfCode(const std::string& code) {
  for (const SpeedCode& entry : speedCodes)
    if (entry.code == code) return std::string(entry.speed);
  return code;
}

std::string codeOfSpeed(const std::string& speed) {
  for (const SpeedCode& entry : speedCodes)
    if (entry.speed == speed) return std::string(entry.code);
  return speed;
}

bool startsWithDigit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

bool isSpeedCode(std::string_view line) { return line.size() == 1 && line[0] >= '0' && line[0] <= '5'; }

// A writer that falls through its speed cases writes up to two more codes
// after line 2 (0, 4, 3 for 2400), one-digit lines where the city belongs;
// every later line then stands as many lines late.
int extraSpeedCodes(const LineList& lines) {
  int extra = 0;
  while (extra < 2 && isSpeedCode(lines.line(3 + extra))) ++extra;
  return extra;
}

std::vector<int> layoutWithExtraSpeedCodes(int extra) {
  std::vector<int> layout = {1, 2};
  layout.insert(layout.end(), static_cast<std::size_t>(extra), 0);
  for (int line = 3; line <= maxLines; ++line) layout.push_back(line);
  return layout;
}

// "COMn"; boards that write the bare port number ("1") are read alike.
void readPort(CallerRecord& caller, const std::string& line) {
  caller.comPortText = line;
  caller.comPort = startsWithDigit(line) ? roundHalfEven(readNumber(line), lineCode) : portAfterCom(line, lineCode);
  makeLocalUnlessModemPort(caller);
}

}  // namespace

void readCallinfoBbs(CallerRecord& caller, const DropFileContext&) {
  LineList lines = openTextDropFile(caller, DropFileType::CallinfoBbs, lineCode, maxLines + 2, linesNeeded, true);
  if (const int extra = extraSpeedCodes(lines); extra > 0)
    lines = inTableOrder(lines, layoutWithExtraSpeedCodes(extra), caller);
  caller.nodeNumber = 1;
  caller.localDisplay = true;

  caller.connectSpeed = speedOfCode(lines.line(2));
  if (caller.connectSpeed == "LOCAL") caller.localMode = true;
  readLineRules(callinfoLines, lines, caller, lineCode);
  caller.colourMode = caller.graphicsText == "COLOR";
  setLogonTime(caller, trim(leftPart(lines.line(11), 5)));

  std::string date(leftPart(lines.line(18), 8));
  std::replace(date.begin(), date.end(), '/', '-');
  caller.lastCallDate = date;

  if (upperCase(trim(lines.line(28))) == "LOCAL") {
    caller.connectSpeed = "LOCAL";
    caller.localMode = true;
  }
  readPort(caller, lines.line(29));
  if (!lines.line(31).empty()) caller.portSpeed = lines.line(31);
  if (contains(lines.line(33), "MNP")) caller.errorCorrected = true;
  if (!lines.line(35).empty()) caller.nodeNumber = numberAtLeastOne(lines.line(35), lineCode);
}

void writeCallinfoBbs(CallerRecord& caller, const DropFileContext&) {
  std::vector<std::string> lines(maxLines);
  writeLineRules(callinfoLines, caller, lines);
  lines[1] = codeOfSpeed(caller.connectSpeed);
  lines[28] = caller.comPortText;
  lines[34] = trimmedNumberText(caller.nodeNumber);
  replaceTextDropFile(caller, lines, lineCode);
}

}  // namespace vinylorn
