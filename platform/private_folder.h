// A folder that only one call uses: made inside a folder the nodes share,
// under a name no other folder there has, so nothing another node writes
// can meet what is kept in it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vinylorn {

class PrivateFolder {
 public:
  // Made exclusively (mode 0700) in parent as prefix and six characters of
  // its own, or the failure (with location) that says why not.
  PrivateFolder(const std::filesystem::path& parent, std::string_view prefix, int location);
  // Removed with all it holds, however the scope it serves is left.
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A file with no name in the folder (read and written through the
  // descriptor alone, gone when it is closed); no descriptor where the
  // file system has no such files.
  FileDescriptor unnamedFile() const;

 private:
  std::filesystem::path path_;
};

// The last line of what was written to file, without its line end: at most
// its last 512 bytes, for a note to the sysop.
std::string lastLineOf(const FileDescriptor& file);

}  // namespace vinylorn
