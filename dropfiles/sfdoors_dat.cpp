// SFDOORS.DAT: up to 33 lines, with times in seconds after midnight and
// flags as TRUE and FALSE.
#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

// Moves a drop file of text lines into the caller and back, mostly through one table that
// readLineRules and writeLineRules share. Lines that need converting are handled separately after
// the table has run. Kept lines and numbers travel in the caller from the reader to the writer, so
// a write follows a read.
constexpr int lineCode = 120;
constexpr int maxLines = 33;
// A file must reach the caller's time left.
constexpr int linesNeeded = 7;

using R = CallerRecord;

// Lines 5, 10, 15 and 21 are converted by the code below the table.
const LineRule sfdoorsLines[] = {
    same(1, &R::userRecordNumber),
    same(2, &R::callerName),
    same(3, &R::password),
    same(4, &R::firstName),
    same(6, &R::comPort),
    {7, &R::minutesLeftOnEntry, &R::minutesLeft},
    keptNumber32(8),
    kept(9),
    kept(10),
    same(11, &R::securityLevel),
    same(12, &R::uploads),
    same(13, &R::downloads),
    same(14, &R::minutesAllowed),
    keptNumber32(15),
    keptNumber32(16),
    kept(17),
    kept(18),
    kept(19),
    kept(20),
    kept(22),
    kept(23),
    same(24, &R::nodeNumber),
    keptNumber32(25),
    same(26, &R::filesToday),
    same(27, &R::downloadKLimit),
    same(28, &R::downloadKToday),
    same(29, &R::uploadKTotal),
    same(30, &R::downloadKTotal),
    same(31, &R::homePhone),
    same(32, &R::city),
    kept(33),
};

bool isTrue(std::string_view line) { return upperCase(line) == "TRUE"; }

// h:m without leading zeros (32700 seconds is 9:5).
std::string timeOfSeconds(std::int32_t seconds) {
  return trimmedNumberText(seconds / 3600) + ":" + trimmedNumberText((seconds % 3600) / 60);
}

}  // namespace

void readSfdoorsDat(CallerRecord& caller, const DropFileContext& context) {
  // These values come from the clock or are fixed, since no rule in the table supplies them.
  caller.localDisplay = true;
  caller.lastCallDate = clockDateText(context.now);
  setLogonTime(caller, clockTimeText(context.now));
  caller.timesOn = 1;
  LineList lines = openTextDropFile(caller, DropFileType::SfdoorsDat, lineCode, maxLines, linesNeeded, true);

  readLineRules(sfdoorsLines, lines, caller, lineCode);
  // A speed of 0 stands for a local caller; the writer turns "LOCAL" back into "0".
  caller.connectSpeed = readNumber(lines.line(5)) != 0 ? lines.line(5) : std::string("LOCAL");
  if (isTrue(lines.line(10))) {
    caller.ansiMode = true;
    caller.colourMode = true;
  }
  caller.logonTime = timeOfSeconds(static_cast<std::int32_t>(caller.keptNumbers[15]));
  if (isTrue(lines.line(21))) caller.errorCorrected = true;
}

void writeSfdoorsDat(CallerRecord& caller, const DropFileContext&) {
  std::vector<std::string> lines(maxLines);
  writeLineRules(sfdoorsLines, caller, lines);
  lines[4] = caller.connectSpeed == "LOCAL" ? std::string("0") : caller.connectSpeed;
  lines[20] = caller.errorCorrected ? "TRUE" : "FALSE";
  if (keptLine(caller, 33).empty()) lines.resize(32);
  replaceTextDropFile(caller, lines, lineCode);
}

}  // namespace vinylorn
