#include "dropfiles/text_lines.h"

#include <algorithm>
#include <cmath>

#include "core/failure.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/files.h"

namespace vinylorn {
namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

void readLineRules(std::span<const LineRule> rules, const LineList& lines, CallerRecord& caller, int location) {
  for (const LineRule& rule : rules) {
    const std::string& text = lines.line(rule.line);
    switch (rule.holding) {
      case Holding::Kept:
        caller.keptLines[rule.line] = text;
        continue;
      case Holding::KeptNumber16:
        caller.keptNumbers[rule.line] = roundHalfEven(readNumber(text), location);
        continue;
      case Holding::KeptNumber32:
        caller.keptNumbers[rule.line] = roundHalfEven32(readNumber(text), location);
        continue;
      case Holding::Field:
        break;
    }
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](std::string CallerRecord::*field) { caller.*field = text; },
                   [&](std::int16_t CallerRecord::*field) { caller.*field = roundHalfEven(readNumber(text), location); },
                   [&](std::int32_t CallerRecord::*field) { caller.*field = roundHalfEven32(readNumber(text), location); },
                   [&](bool CallerRecord::*field) { caller.*field = trim(text) == "Y"; },
               },
               rule.read);
  }
}

void writeLineRules(std::span<const LineRule> rules, const CallerRecord& caller, std::vector<std::string>& lines) {
  for (const LineRule& rule : rules) {
    if (rule.line < 1 || rule.line > static_cast<int>(lines.size())) continue;
    std::string& out = lines[static_cast<std::size_t>(rule.line - 1)];
    switch (rule.holding) {
      case Holding::Kept:
        out = keptLine(caller, rule.line);
        continue;
      case Holding::KeptNumber16:
      case Holding::KeptNumber32: {
        auto it = caller.keptNumbers.find(rule.line);
        out = trimmedNumberText(it == caller.keptNumbers.end() ? 0 : std::llround(it->second));
        continue;
      }
      case Holding::Field:
        break;
    }
    std::visit(Overloaded{
                   [](std::monostate) {},
                   [&](std::string CallerRecord::*field) { out = caller.*field; },
                   [&](std::int16_t CallerRecord::*field) { out = trimmedNumberText(caller.*field); },
                   [&](std::int32_t CallerRecord::*field) { out = trimmedNumberText(caller.*field); },
                   [&](bool CallerRecord::*field) { out = caller.*field ? "Y" : "N"; },
               },
               rule.write);
  }
}

LineList openTextDropFile(CallerRecord& caller, DropFileType type, int lineCode, int maxLines, bool trimLines) {
  caller.dropFileType = type;
  std::filesystem::path path = dropFileOnDisk(caller.dropFilePath);
  CheckDropFile(path, lineCode);
  return ReadDropFileLines(path, maxLines, trimLines, lineCode);
}

void replaceTextDropFile(const CallerRecord& caller, const std::vector<std::string>& lines, int location) {
  std::string content;
  for (const std::string& line : lines) {
    content += line;
    content += "\r\n";
  }
  replaceFile(dropFileOnDisk(caller.dropFilePath), content, location);
}

std::int16_t portAfterCom(std::string_view text, int location) {
  if (text.size() < 3) throw Failure(code::illegalFunctionCall, location, "port line shorter than COMn");
  return roundHalfEven(readNumber(text.substr(3)), location);
}

void makeLocal(CallerRecord& caller) {
  caller.comPort = 0;
  caller.localMode = true;
  caller.connectSpeed = "LOCAL";
}

void makeLocalUnlessModemPort(CallerRecord& caller) {
  if (caller.comPort < 1 || caller.comPort > 15) makeLocal(caller);
}

std::int16_t numberAtLeastOne(std::string_view text, int location) {
  return std::max(roundHalfEven(readNumber(text), location), std::int16_t{1});
}

void setLogonTime(CallerRecord& caller, std::string time) {
  caller.logonMinute = logonMinuteOf(time);
  caller.logonTime = std::move(time);
}

std::string clockTimeText(const ClockReading& now) {
  return twoDigitText(now.hour) + ":" + twoDigitText(now.minute);
}

std::string clockDateText(const ClockReading& now) {
  return twoDigitText(now.month) + "-" + twoDigitText(now.day) + "-" + twoDigitText(now.year);
}

const std::string& keptLine(const CallerRecord& caller, int line) {
  static const std::string none;
  auto it = caller.keptLines.find(line);
  return it == caller.keptLines.end() ? none : it->second;
}

}  // namespace vinylorn
