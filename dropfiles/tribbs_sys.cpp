// TRIBBS.SYS: 18 lines read as the board wrote them, blanks included; from
// IcyBoard without the birth date.
#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

constexpr int lineCode = 73;
constexpr int maxLines = 18;
// A file must reach the caller's time left.
constexpr int linesNeeded = 7;

using R = CallerRecord;

// Lines 13 and 14, and the trimming of lines 5 and 18, are done by the code
// below the table. Flags compare the trimmed line with "Y".
const LineRule tribbsLines[] = {
    same(1, &R::userRecordNumber),
    same(2, &R::callerName),
    same(3, &R::password),
    same(4, &R::securityLevel),
    same(5, &R::expertMode),
    same(6, &R::ansiMode),
    {7, &R::minutesLeftOnEntry, &R::minutesLeft},
    same(8, &R::homePhone),
    same(9, &R::city),
    same(10, &R::birthDate),
    same(11, &R::nodeNumber),
    same(12, &R::comPort),
    kept(15),
    same(16, &R::errorCorrected),
    kept(17),
    kept(18),
};

std::string zeroWhenLocal(const std::string& speed) { return speed == "LOCAL" ? std::string("0") : speed; }

// IcyBoard leaves out the birth date: node, port and the two speeds stand on
// lines 10 to 13, a line of its own on 14, and the node counts from 0.
const std::vector<int> withoutBirthDateLayout = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 0, 15, 16, 17, 18};

// Its line 10 is then a bare node number, where a birth date has separators.
bool withoutBirthDate(const LineList& lines) {
  const std::string node = trim(lines.line(10));
  return !node.empty() && node.size() <= 5 && node.find_first_not_of("0123456789") == std::string::npos;
}

bool zeroBasedNode(const CallerRecord& caller) { return !caller.lineLayout.empty(); }

}  // namespace

void readTribbsSys(CallerRecord& caller, const DropFileContext& context) {
  LineList lines = openTextDropFile(caller, DropFileType::TribbsSys, lineCode, maxLines, linesNeeded, false);
  if (withoutBirthDate(lines)) lines = inTableOrder(lines, withoutBirthDateLayout, caller);
  readLineRules(tribbsLines, lines, caller, lineCode);
  if (zeroBasedNode(caller)) ++caller.nodeNumber;

  std::size_t blank = caller.callerName.find(' ');
  if (blank != std::string::npos) caller.firstName = caller.callerName.substr(0, blank);
  caller.expertMode = trim(caller.expertMode);
  caller.connectSpeed = lines.line(13) == "0" ? std::string("LOCAL") : lines.line(13);
  caller.portSpeed = lines.line(14) == "0" ? caller.connectSpeed : lines.line(14);
  caller.keptLines[18] = trim(lines.line(18));

  caller.localDisplay = true;
  setLogonTime(caller, clockTimeText(context.now));
  caller.timesOn = 1;
  caller.lastCallDate = "01-01-80";
}

void writeTribbsSys(CallerRecord& caller, const DropFileContext&) {
  std::vector<std::string> lines(maxLines);
  writeLineRules(tribbsLines, caller, lines);
  lines[12] = zeroWhenLocal(caller.connectSpeed);
  lines[13] = zeroWhenLocal(caller.portSpeed);
  if (zeroBasedNode(caller)) lines[10] = trimmedNumberText(caller.nodeNumber - 1);
  replaceTextDropFile(caller, lines, lineCode);
}

}  // namespace vinylorn
