// The PCBoard drop files (PCBOARD.SYS, USERS.SYS) with the files they lead
// to, read and written back in place. The input picks the format; its
// pieces, cut at "\0FILE\0", are the drop file, PCBOARD.DAT, the user file
// "USERS" and, for USERS.SYS, the PCBOARD.SYS beside it. A reader may stop
// or fail as its format says; nothing else may happen.
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/failure.h"
#include "dropfiles/caller_record.h"
#include "dropfiles/drop_file.h"
#include "platform/environment.h"
#include "testkit/temp_dir.h"

namespace {

constexpr std::array<const char*, 3> formats{"PCBOARD.SYS", "USERS.SYS", "pcboard.sys"};

std::vector<std::string_view> pieces(std::string_view bytes) {
  static constexpr std::string_view marker{"\0FILE\0", 6};
  std::vector<std::string_view> out;
  for (std::size_t at; (at = bytes.find(marker)) != std::string_view::npos && out.size() < 3;) {
    out.push_back(bytes.substr(0, at));
    bytes.remove_prefix(at + marker.size());
  }
  out.push_back(bytes);
  return out;
}

// The board's folder; the door's current folder too, so a PCBOARD.DAT can
// name the user file "USERS" without a path.
const vinylorn::testing::TempDir& boardFolder() {
  static const vinylorn::testing::TempDir folder;
  static const bool entered = chdir(folder.path().c_str()) == 0;
  if (!entered) std::abort();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const vinylorn::testing::TempDir& folder = boardFolder();
  const std::string name = formats[data[0] % formats.size()];
  const std::vector<std::string_view> files = pieces({reinterpret_cast<const char*>(data) + 1, size - 1});

  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    std::filesystem::remove(entry.path(), ignored);
  folder.write(name, files[0]);
  if (files.size() > 1) folder.write("PCBOARD.DAT", files[1]);
  if (files.size() > 2) folder.write("USERS", files[2]);
  if (files.size() > 3 && name == "USERS.SYS") folder.write("PCBOARD.SYS", files[3]);

  vinylorn::MapEnvironment environment;
  const std::vector<std::string> configuration{"DROP", "Fuzz BBS", "Sysop", "Name", "2", "3"};
  const vinylorn::DropFileContext context{environment, {1995, 3, 14, 10, 25, 0}, configuration};
  vinylorn::CallerRecord caller;
  caller.dropFilePath = (folder.path() / name).string();
  try {
    vinylorn::ReadDropFile(caller, context);
    vinylorn::WriteDropFile(caller, context);
  } catch (const vinylorn::Failure&) {
  } catch (const vinylorn::DropFileStop&) {
  }
  return 0;
}
