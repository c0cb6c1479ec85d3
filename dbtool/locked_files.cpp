#include "dbtool/locked_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <random>

#include "core/failure.h"

namespace vinylorn::dbtool {
namespace {

constexpr int toolFileLocation = 900;

bool pathExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::optional<LockedFile> lockExisting(const std::filesystem::path& path) {
  if (!pathExists(path)) return std::nullopt;
  return lockCreating(path);
}

LockedFile lockCreating(const std::filesystem::path& path) {
  RecordFile file(path, toolFileLocation);
  FileLock lock = file.lock();
  return LockedFile{std::move(file), std::move(lock)};
}

Replacement::Replacement(const std::filesystem::path& path) : path_(path) {
  std::random_device entropy;
  temporary_ = folderOf(path) / ("." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                                 std::to_string(entropy()) + ".tmp");
  file_.emplace(temporary_, toolFileLocation);
  // Keep the old file's permission bits: the board may rely on them.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) ::fchmod(file_->descriptor(), old.st_mode & 07777);
}

Replacement::~Replacement() {
  if (committed_) return;
  file_.reset();
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void Replacement::append(std::string_view bytes) {
  file_->write(length_, bytes);
  length_ += bytes.size();
}

void Replacement::commit() {
  file_->sync();
  file_.reset();
  if (::rename(temporary_.c_str(), path_.c_str()) < 0) throwFileFailure(errno, toolFileLocation, "rename", path_.string());
  committed_ = true;
  syncFolder(folderOf(path_));
}

std::filesystem::path saveBackup(const std::filesystem::path& path) {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path.filename().string() + ".bak-" + stamp;
  std::filesystem::path backup = folderOf(path) / base;
  for (int n = 2; pathExists(backup); ++n) backup = folderOf(path) / (base + "-" + std::to_string(n));
  std::error_code error;
  std::filesystem::copy_file(path, backup, error);
  if (error) throwFileFailure(error.value(), toolFileLocation, "copy", backup.string());
  return backup;
}

}  // namespace vinylorn::dbtool
