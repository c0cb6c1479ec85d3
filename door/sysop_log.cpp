// The sysop's log, vinylorn.log in the door's folder: HNGWAY.ERR keeps its
// one fixed line per failure, which sysops' tools read; this log says what
// that line cannot (which file, which line, the system's reason).
#include <string>
#include <string_view>

#include "core/failure.h"
#include "door/door.h"
#include "platform/files.h"

namespace vinylorn {

void Door::LogForSysop(std::string_view text) {
  const std::string line =
      dateText() + " " + timeText() + " node " + std::to_string(caller.nodeNumber) + ": " + std::string(text) + "\n";
  try {
    appendToFile(folder() / "vinylorn.log", line, 0);
  } catch (const Failure&) {
    sysop_.noteWarning("vinylorn: (vinylorn.log could not be written)");
  }
}

void Door::LogConfigurationError(std::string_view file, int line, std::string_view problem) {
  std::string where(file);
  if (line > 0) where += " line " + std::to_string(line);
  const std::string text = "configuration error: " + where + ": " + std::string(problem);
  sysop_.noteWarning("vinylorn: " + text);
  try {
    appendToFailureLog("Hingeway: CONFIGURATION ERROR " + where + ": " + std::string(problem) + "  ON " + dateText() +
                           " AT " + timeText(),
                       0);
  } catch (const Failure&) {
    sysop_.noteWarning("vinylorn: (HNGWAY.ERR could not be written)");
  }
  LogForSysop(text);
}

}  // namespace vinylorn
