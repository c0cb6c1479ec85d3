// What the text drop-file formats share: line tables walked by their readers
// and writers, and the small conversions several formats use alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/caller_record.h"
#include "dropfiles/drop_file.h"

namespace vinylorn {

// Where a line's content lives between reading and writing.
enum class Holding { Field, Kept, KeptNumber16, KeptNumber32 };

// A line is read into or written from a CallerRecord field: texts are taken
// as the line stands; numbers are rounded into the field's width; a flag is
// true for "Y" and written "Y" or "N".
struct LineRule {
  int line = 0;
  FieldRef read;   // monostate: nothing is read from the line
  FieldRef write;  // monostate: nothing is written from a field
  Holding holding = Holding::Field;
};

inline LineRule same(int line, FieldRef field) { return {line, field, field, Holding::Field}; }
inline LineRule kept(int line) { return {line, {}, {}, Holding::Kept}; }
inline LineRule keptNumber16(int line) { return {line, {}, {}, Holding::KeptNumber16}; }
inline LineRule keptNumber32(int line) { return {line, {}, {}, Holding::KeptNumber32}; }

// Fills the fields and kept data of every rule from the lines; numbers that
// do not fit are the overflow failure at location.
void readLineRules(std::span<const LineRule> rules, const LineList& lines, CallerRecord& caller, int location);

// Sets each rule's line (numbered from 1) of lines from the record.
void writeLineRules(std::span<const LineRule> rules, const CallerRecord& caller, std::vector<std::string>& lines);

// Stores the format code, checks the file is there and reads its lines. A
// file of fewer than linesNeeded lines (those up to the caller's time left)
// is the input-past-end failure at lineCode: a board's file cut short would
// otherwise start a call with no time and be rewritten as blanks.
LineList openTextDropFile(CallerRecord& caller, DropFileType type, int lineCode, int maxLines, int linesNeeded,
                          bool trim);

// The file's lines in the order of the format's table, for a board that
// arranges them its own way (see CallerRecord::lineLayout); the layout and
// the board's own lines are kept for the writer.
LineList inTableOrder(const LineList& file, std::vector<int> layout, CallerRecord& caller);

// Replaces the drop file on disk by the lines, each ended as the board ended
// them, in the board's arrangement when it had one: the file then ends
// before the first table line that the writer does not write.
void replaceTextDropFile(const CallerRecord& caller, const std::vector<std::string>& lines, int location);

// The port number of a "COMn" text: the number value after its first three
// characters; a text shorter than that is the illegal-function failure.
std::int16_t portAfterCom(std::string_view text, int location);

// No caller on a modem: port 0, local mode, speed "LOCAL".
void makeLocal(CallerRecord& caller);

// makeLocal unless comPort is a modem's port, 1 to 15.
void makeLocalUnlessModemPort(CallerRecord& caller);

// The number value of a node or port text, 1 when it is below 1.
std::int16_t numberAtLeastOne(std::string_view text, int location);

// logonTime and logonMinute from an hh:mm text.
void setLogonTime(CallerRecord& caller, std::string time);

// The kept line, or an empty text when none was kept.
const std::string& keptLine(const CallerRecord& caller, int line);

}  // namespace vinylorn
