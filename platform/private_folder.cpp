/*
 * Makes a uniquely named folder that lasts as long as its object, opens nameless files in it, and
 * reads the last line back from an open file.
 */
#include "platform/private_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/failure.h"

namespace vinylorn {

PrivateFolder::PrivateFolder(const std::filesystem::path& parent, std::string_view prefix, int location) {
  std::string name = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp picks a name no entry has and makes the folder in the same
  // step, readable and writable by this user alone.
  if (mkdtemp(name.data()) == nullptr) throwFileFailure(errno, location, "make folder", name);
  // mkdtemp has overwritten the six X's in name with the characters it chose, so only now is it
  // the real path.
  path_ = name;
}

PrivateFolder::~PrivateFolder() {
  // With an error code, a failed removal is dropped instead of thrown out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

FileDescriptor PrivateFolder::unnamedFile() const {
  return FileDescriptor(::open(path_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
}

std::string lastLineOf(const FileDescriptor& file) {
  constexpr off_t tailSize = 512;
  struct stat info {};
  if (!file || fstat(file.get(), &info) != 0) return {};
  // A file of 1300 bytes is read from offset 788.
  const off_t start = info.st_size > tailSize ? info.st_size - tailSize : 0;
  std::string tail(static_cast<std::size_t>(info.st_size - start), '\0');
  // pread takes its own offset, so the descriptor's position neither matters nor moves.
  const ssize_t got = pread(file.get(), tail.data(), tail.size(), start);
  tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
  // With the trailing line ends gone, "a\nb\r\n" yields "b".
  const std::size_t lineStart = tail.find_last_of("\r\n");
  return lineStart == std::string::npos ? tail : tail.substr(lineStart + 1);
}

}  // namespace vinylorn
