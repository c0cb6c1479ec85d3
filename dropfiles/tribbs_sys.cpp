// TRIBBS.SYS: 18 lines read as the board wrote them, blanks included.
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

constexpr int lineCode = 73;
constexpr int maxLines = 18;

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

}  // namespace

void readTribbsSys(CallerRecord& caller, const DropFileContext& context) {
  LineList lines = openTextDropFile(caller, DropFileType::TribbsSys, lineCode, maxLines, false);
  readLineRules(tribbsLines, lines, caller, lineCode);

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
  replaceTextDropFile(caller, lines, lineCode);
}

}  // namespace vinylorn
