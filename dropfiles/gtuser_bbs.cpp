// GTUSER.BBS: one line of blank-separated words, read only. The port and the
// node come from the configuration file instead.
#include <algorithm>
#include <array>

#include "core/failure.h"
#include "core/numbers.h"
#include "core/text.h"
#include "dropfiles/formats.h"
#include "dropfiles/text_lines.h"

namespace vinylorn {
namespace {

constexpr int lineCode = 45;
constexpr int minutesPerDay = 1440;

std::int32_t securityOfCode(char code) {
  if (code >= 'a' && code <= 'z') return 123 - code;
  if (code >= 'A' && code <= 'Z') return 117 - code;
  if (code >= '0' && code <= '9') return 110 - code;
  return 63;
}

// The nine blanks that end the words; the date word's blank is searched from
// two characters after the one before it.
std::array<std::size_t, 10> wordEnds(const std::string& line) {
  std::array<std::size_t, 10> ends{};
  std::size_t from = 0;
  for (int k = 1; k <= 9; ++k) {
    std::size_t blank = line.find(' ', from);
    if (blank == std::string::npos) throw Failure(code::illegalFunctionCall, lineCode, "GTUSER.BBS has too few words");
    ends[k] = blank;
    from = blank + (k == 6 ? 2 : 1);
  }
  return ends;
}

// A configuration line giving the port or the node: 1 when it is missing or
// not positive.
std::int16_t configurationNumber(const std::vector<std::string>& lines, std::size_t index) {
  return index < lines.size() ? numberAtLeastOne(lines[index], lineCode) : std::int16_t{1};
}

}  // namespace

void readGtuserBbs(CallerRecord& caller, const DropFileContext& context) {
  caller.comPort = configurationNumber(context.configurationLines, 4);
  caller.nodeNumber = configurationNumber(context.configurationLines, 5);
  LineList lines = openTextDropFile(caller, DropFileType::GtuserBbs, lineCode, 1, 1, true);
  const std::string& line = lines.line(1);
  if (line.empty()) throw Failure(code::illegalFunctionCall, lineCode, "GTUSER.BBS is empty");
  caller.securityLevel = securityOfCode(line[0]);

  std::array<std::size_t, 10> ends = wordEnds(line);
  auto word = [&](int k) { return trim(line.substr(ends[k - 1] + 1, ends[k] - ends[k - 1] - 1)); };

  caller.firstName = word(2);
  caller.lastName = word(3) == ";" ? std::string(" ") : word(3);
  caller.callerName = caller.firstName + " " + caller.lastName;

  std::string speed = word(5);
  std::size_t comma = speed.find(',');
  if (comma == std::string::npos) {
    caller.connectSpeed = speed;
  } else {
    caller.portSpeed = trimLeft(speed.substr(0, comma));
    caller.connectSpeed = trimRight(speed.substr(comma + 1));
  }
  if (contains(speed, "LOCAL")) {
    caller.connectSpeed = "LOCAL";
    caller.localMode = true;
  }
  if (word(6) == "ANSI") caller.colourMode = true;
  caller.lastCallDate = word(7);
  double limit = std::min(readNumber(word(8)), readNumber(word(9)));

  setLogonTime(caller, std::string(rightPart(line, 5)));
  int sinceLogon = context.now.hour * 60 + context.now.minute - caller.logonMinute;
  if (sinceLogon < 0) sinceLogon += minutesPerDay;
  caller.minutesLeftOnEntry = roundHalfEven(limit - sinceLogon, lineCode);
  caller.localDisplay = true;
}

}  // namespace vinylorn
