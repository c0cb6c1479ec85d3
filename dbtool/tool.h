// vinylorn-db: the sysop's command-line tool for the door's data files.
#pragma once

#include <filesystem>
#include <istream>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "platform/clock.h"

namespace vinylorn::dbtool {

inline constexpr int exitSuccess = 0;
inline constexpr int exitFailure = 1;  // the work could not be done
inline constexpr int exitUsage = 2;    // the command line was wrong
inline constexpr int exitDamage = 3;   // check found damage that is still there

// A wrong command line: the message and the verb's usage go to the error stream.
using UsageError = CommandLineError;
// The work cannot be done (no such record, a refused import): the message alone.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Context {
  std::filesystem::path folder;
  bool json = false;
  std::ostream& out;
  std::ostream& err;
  // The time of day that backups and league exchanges are stamped with.
  Clock& clock;
  // The sysop's answers when the tool runs on a terminal, else nullptr: a
  // script is not asked.
  std::istream* answers = nullptr;
  bool yes = false;  // --yes: no question even on a terminal
};

// A verb's words after its name: options with their values, bare flags and
// the positional words in order.
struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::vector<std::string> flags;
  bool has(const std::string& flag) const;
  const std::string* value(const std::string& option) const;
};

inline constexpr const char* toolVersionText = "vinylorn-db 1.0";

// The whole command line after the program name; returns the exit status.
// answers is the terminal the sysop answers questions on, nullptr when the
// tool does not run on one.
int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Clock& clock,
            std::istream* answers = nullptr);

// Before a change: what it will do, told and asked about on the terminal
// unless --yes was given. It returns when the change may go ahead; a "no"
// is a ToolError.
void confirmChange(Context& context, const std::string& change, const std::string& question);

// The verbs, each given its parsed words.
int listRecords(Context& context, const Arguments& arguments);
int showRecordPages(Context& context, const Arguments& arguments);
int showStats(Context& context, const Arguments& arguments);
int exportRecords(Context& context, const Arguments& arguments);
int importRecords(Context& context, const Arguments& arguments);
int editRecord(Context& context, const Arguments& arguments);
int deleteRecord(Context& context, const Arguments& arguments);
int moderateComments(Context& context, const Arguments& arguments);
int checkFiles(Context& context, const Arguments& arguments);
int runNet(Context& context, const Arguments& arguments);
int publishDatabase(Context& context, const Arguments& arguments);

// A record number from the command line, 1 or more.
std::int32_t recordNumberArgument(const std::string& text);
// A command-line text (UTF-8) as CP437, or a UsageError naming the option.
std::string cp437Argument(const std::string& option, const std::string& text);

}  // namespace vinylorn::dbtool
