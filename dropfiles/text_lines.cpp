/*
 * Moves a text drop file between the disk and a CallerRecord by way of LineRule tables. On
 * reading, openTextDropFile loads the lines, inTableOrder rearranges them when the board has its
 * own order, and readLineRules fills the fields and kept data. On writing, writeLineRules fills
 * the table's lines and replaceTextDropFile puts them back in the board's order. The record
 * carries lineEnd, lineLayout and ownLines from the read to the write, so the same record must go
 * through both.
 */
#include "dropfiles/text_lines.h"

#include <algorithm>
#include <cmath>

#include "core/failure.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/files.h"

namespace vinylorn {
namespace {

// Joins the given lambdas into one visitor, so that std::visit picks the call by the type of the
// member pointer.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

std::vector<std::string> inBoardOrder(const CallerRecord& caller, const std::vector<std::string>& lines) {
  if (caller.lineLayout.empty()) return lines;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < caller.lineLayout.size(); ++i) {
    const int tableLine = caller.lineLayout[i];
    if (tableLine > static_cast<int>(lines.size())) break;
    if (tableLine == 0) {
      auto own = caller.ownLines.find(static_cast<int>(i + 1));
      out.push_back(own == caller.ownLines.end() ? std::string() : own->second);
    } else {
      out.push_back(lines[static_cast<std::size_t>(tableLine - 1)]);
    }
  }
  return out;
}

}  // namespace

void readLineRules(std::span<const LineRule> rules, const LineList& lines, CallerRecord& caller, int location) {
  for (const LineRule& rule : rules) {
    const std::string& text = lines.line(rule.line);
    // A continue here goes on to the next rule, so the visit below is reached only for
    // Holding::Field.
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
    std::visit(
        Overloaded{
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
    // A rule outside lines is passed over, so a format may write fewer lines than its table names.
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

LineList openTextDropFile(CallerRecord& caller, DropFileType type, int lineCode, int maxLines, int linesNeeded,
                          bool trimLines) {
  caller.dropFileType = type;
  // USERINFO.DAT follows the DOOR.SYS beside it, whose arrangement is not its own.
  caller.lineLayout.clear();
  caller.ownLines.clear();
  std::filesystem::path path = dropFileOnDisk(caller.dropFilePath);
  CheckDropFile(path, lineCode);
  TextDropFile file = ReadTextDropFile(path, maxLines, lineCode);
  // Counted on the lines as read, before any trimming; with linesNeeded 0 no file is too short for
  // this check.
  if (file.asWritten.count() < linesNeeded)
    throw Failure(code::inputPastEnd, lineCode,
                  path.string() + " has " + std::to_string(file.asWritten.count()) +
                      (file.asWritten.count() == 1 ? " line" : " lines") + "; the door reads at least " +
                      std::to_string(linesNeeded) + " from it");
  caller.lineEnd = file.lineEnd;
  if (!trimLines) return file.asWritten;
  std::vector<std::string> trimmed = file.asWritten.all();
  for (std::string& line : trimmed) line = trim(line);
  return LineList(std::move(trimmed));
}

LineList inTableOrder(const LineList& file, std::vector<int> layout, CallerRecord& caller) {
  // Fits the layout to this file: entries for absent lines are dropped, and file lines past the
  // layout get 0 and become the board's own. Layout {1, 3, 0, 2} with a file of two lines becomes
  // {1, 3}, which gives three table lines, the second one empty.
  layout.resize(static_cast<std::size_t>(file.count()));
  std::vector<std::string> lines(layout.empty() ? 0 : static_cast<std::size_t>(std::ranges::max(layout)));
  for (int line = 1; line <= file.count(); ++line) {
    const int tableLine = layout[static_cast<std::size_t>(line - 1)];
    if (tableLine == 0)
      caller.ownLines[line] = file.line(line);
    else
      lines[static_cast<std::size_t>(tableLine - 1)] = file.line(line);
  }
  caller.lineLayout = std::move(layout);
  return LineList(std::move(lines));
}

void replaceTextDropFile(const CallerRecord& caller, const std::vector<std::string>& tableLines, int location) {
  std::string content;
  for (const std::string& line : inBoardOrder(caller, tableLines)) {
    content += line;
    // The last line gets its line end too.
    content += caller.lineEnd;
  }
  replaceFile(dropFileOnDisk(caller.dropFilePath), content, location);
}

std::int16_t portAfterCom(std::string_view text, int location) {
  // Only the length is checked, not the letters: "COM2" gives 2.
  if (text.size() < 3) throw Failure(code::illegalFunctionCall, location, "port line shorter than COMn");
  return roundHalfEven(readNumber(text.substr(3)), location);
}

void makeLocal(CallerRecord& caller) {
  caller.comPort = 0;
  caller.localMode = true;
  caller.connectSpeed = "LOCAL";
}

void makeLocalUnlessModemPort(CallerRecord& caller) {
  // Ports 0 and 16 make the caller local; for 1 to 15 nothing is touched, so localMode keeps the
  // value it had.
  if (caller.comPort < 1 || caller.comPort > 15) makeLocal(caller);
}

std::int16_t numberAtLeastOne(std::string_view text, int location) {
  return std::max(roundHalfEven(readNumber(text), location), std::int16_t{1});
}

void setLogonTime(CallerRecord& caller, std::string time) {
  // Must come before the next line, which moves the text away.
  caller.logonMinute = logonMinuteOf(time);
  caller.logonTime = std::move(time);
}

const std::string& keptLine(const CallerRecord& caller, int line) {
  // Static, so that the returned reference outlives the call.
  static const std::string none;
  auto it = caller.keptLines.find(line);
  return it == caller.keptLines.end() ? none : it->second;
}

}  // namespace vinylorn
