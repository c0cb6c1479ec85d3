// USERINFO.DAT: 19 lines that override the DOOR.SYS beside them; only this
// file is written back.
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

constexpr int lineCode = 75;
constexpr int maxLines = 19;

using R = CallerRecord;

const LineRule userinfoLines[] = {
    same(1, &R::callerName),
    same(2, &R::connectSpeed),
    kept(3),
    kept(4),
    same(5, &R::errorCorrected),
    kept(6),
    kept(7),
    {8, &R::minutesLeftOnEntry, &R::minutesLeft},
    kept(9),
    same(10, &R::lastConference),
    keptNumber16(11),
    kept(12),
    keptNumber16(13),
    kept(14),
    same(15, &R::alias),
    kept(16),
    keptNumber32(17),
    keptNumber32(18),
    same(19, &R::lastScanDate),
};

}  // namespace

void readUserinfoDat(CallerRecord& caller, const DropFileContext&) {
  // The 0 asks for no minimum number of lines; true trims each line before the rules see it.
  LineList lines = openTextDropFile(caller, DropFileType::UserinfoDat, lineCode, maxLines, 0, true);
  readLineRules(userinfoLines, lines, caller, lineCode);
  setLogonTime(caller, trim(leftPart(lines.line(6), 5)));
}

void writeUserinfoDat(CallerRecord& caller, const DropFileContext&) {
  std::vector<std::string> lines(maxLines);
  writeLineRules(userinfoLines, caller, lines);
  // Must follow writeLineRules, which puts the untrimmed field on this line.
  lines[18] = trim(caller.lastScanDate);
  replaceTextDropFile(caller, lines, lineCode);
}

}  // namespace vinylorn
