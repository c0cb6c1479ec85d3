// DORINFOx.DEF: 13 lines (16 from IcyBoard); the node number is the digit in
// the file's name.
#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

constexpr int lineCode = 40;
// A file must reach the caller's time left.
constexpr int linesNeeded = 12;
constexpr int maxLines = 13;

// IcyBoard's 16 lines: an empty line after the speed, then line 6, the
// caller's first and last name twice, and lines 9 to 13.
const std::vector<int> namesTwiceLayout = {1, 2, 3, 4, 5, 0, 6, 7, 8, 0, 0, 9, 10, 11, 12, 13};

using R = CallerRecord;

// Lines 4, 5, 10, 11 and 12 are converted by the code below the table.
const LineRule dorinfoLines[] = {
    kept(1),
    kept(2),
    kept(3),
    kept(5),
    kept(6),
    same(7, &R::firstName),
    same(8, &R::lastName),
    same(9, &R::city),
    same(10, &R::graphicsText),
    {11, &R::securityLevel, {}},
    {12, &R::minutesLeftOnEntry, {}},
    kept(13),
};

// The eighth character of the name's last twelve: the 1 of DORINFO1.DEF.
std::int16_t nodeOfName(std::string_view path) {
  return numberAtLeastOne(midPart(rightPart(path, 12), 7, 1), lineCode);
}

bool namesTwice(const LineList& lines) {
  return lines.line(6).empty() && !lines.line(8).empty() && lines.line(8) == lines.line(10) &&
         lines.line(9) == lines.line(11);
}

}  // namespace

void readDorinfoDef(CallerRecord& caller, const DropFileContext& context) {
  LineList lines = openTextDropFile(caller, DropFileType::DorinfoDef, lineCode,
                                    static_cast<int>(namesTwiceLayout.size()), linesNeeded, true);
  if (namesTwice(lines)) lines = inTableOrder(lines, namesTwiceLayout, caller);

  const std::string& speedLine = lines.line(5);
  std::size_t blank = speedLine.find(' ');
  caller.connectSpeed = blank == std::string::npos ? std::string() : speedLine.substr(0, blank);

  caller.comPortText = lines.line(4);
  caller.comPort = portAfterCom(caller.comPortText, lineCode);
  caller.localMode = false;
  makeLocalUnlessModemPort(caller);

  readLineRules(dorinfoLines, lines, caller, lineCode);
  caller.colourMode = trimLeft(caller.graphicsText) != "0";

  caller.callerName = caller.firstName + " " + caller.lastName;
  caller.nodeNumber = nodeOfName(caller.dropFilePath);
  caller.portSpeed = caller.connectSpeed;
  caller.localDisplay = true;
  caller.timesOn = 1;
  caller.lastCallDate = "01-01-80";
  setLogonTime(caller, clockTimeText(context.now));
}

void writeDorinfoDef(CallerRecord& caller, const DropFileContext&) {
  std::vector<std::string> lines(maxLines);
  writeLineRules(dorinfoLines, caller, lines);
  lines[0] = trim(keptLine(caller, 1));
  lines[3] = caller.localMode ? std::string("COM0") : caller.comPortText;
  lines[10] = numberText(caller.securityLevel);
  lines[11] = numberText(caller.minutesLeft);
  if (keptLine(caller, 13).empty()) lines.resize(12);
  replaceTextDropFile(caller, lines, lineCode);
}

}  // namespace vinylorn
