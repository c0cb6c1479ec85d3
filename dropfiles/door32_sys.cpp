// DOOR32.SYS: the eleven lines today's boards write for native doors, read
// only. Which connection the door uses is decided from the comm type and the
// handle by the start-up, not here.
#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

// No older format claims this code for a missing file.
constexpr int lineCode = 32;
constexpr int maxLines = 11;
// A file must reach the caller's time left and emulation.
constexpr int linesNeeded = 10;

using R = CallerRecord;

// Lines 3 and 10 are converted by the code below the table.
const LineRule door32Lines[] = {
    same(1, &R::door32CommType),   same(2, &R::door32Handle),       kept(4),
    same(5, &R::userRecordNumber), same(6, &R::callerName),         same(7, &R::alias),
    same(8, &R::securityLevel),    same(9, &R::minutesLeftOnEntry), same(11, &R::nodeNumber),
};

}  // namespace

void readDoor32Sys(CallerRecord& caller, const DropFileContext& context) {
  LineList lines = openTextDropFile(caller, DropFileType::Door32Sys, lineCode, maxLines, linesNeeded, true);
  readLineRules(door32Lines, lines, caller, lineCode);

  caller.portSpeed = lines.line(3);
  caller.connectSpeed = caller.door32CommType == 0 ? std::string("LOCAL") : lines.line(3);

  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics: all but plain text
  // understand ANSI colour and positioning.
  std::int16_t emulation = roundHalfEven(readNumber(lines.line(10)), lineCode);
  caller.ansiMode = emulation >= 1 && emulation <= 4;
  caller.colourMode = caller.ansiMode;

  caller.localDisplay = true;
  caller.timesOn = 1;
  setLogonTime(caller, clockTimeText(context.now));
  caller.lastCallDate = clockDateText(context.now);
}

}  // namespace vinylorn
