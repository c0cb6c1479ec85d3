// libFuzzer target for the text drop-file readers and writers. The first
// byte picks the format, the rest is the file. A read may fail as the door
// reports it (Failure, DropFileStop), never crash; whatever was read must be
// written and read again without a failure.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/failure.h"
#include "core/text.h"
#include "dropfiles/drop_file.h"
#include "platform/environment.h"
#include "testkit/temp_dir.h"

namespace {

using namespace vinylorn;

constexpr std::string_view names[] = {"DOOR.SYS",   "CALLINFO.BBS", "DORINFO1.DEF", "SFDOORS.DAT", "USERINFO.DAT",
                                      "GTUSER.BBS", "TRIBBS.SYS",   "DOOR32.SYS",   "door.sys"};

bool readFrom(const vinylorn::testing::TempDir& dir, std::string_view name, CallerRecord& caller) {
  MapEnvironment environment;
  DropFileContext context{environment, ClockReading{1995, 3, 14, 10, 25, 0}, {"x", "Board", "Sys", "Op", "1", "1"}};
  caller.dropFilePath = upperCase((dir / name).string());
  try {
    ReadDropFile(caller, context);
  } catch (const Failure&) {
    return false;
  } catch (const DropFileStop&) {
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view name = names[data[0] % std::size(names)];
  std::string_view content(reinterpret_cast<const char*>(data + 1), size - 1);

  vinylorn::testing::TempDir dir;
  dir.write(name, content);
  // USERINFO.DAT needs a DOOR.SYS beside it: the same bytes serve.
  if (name == "USERINFO.DAT") dir.write("DOOR.SYS", content);

  CallerRecord caller;
  if (!readFrom(dir, name, caller)) return 0;

  MapEnvironment environment;
  DropFileContext context{environment, ClockReading{1995, 3, 14, 10, 25, 0}, {}};
  caller.minutesLeft = caller.minutesLeftOnEntry;
  WriteDropFile(caller, context);

  CallerRecord again;
  if (!readFrom(dir, name, again)) std::abort();
  return 0;
}
