/*
 * Hands out an existing file together with its lock, and copies a file to a time-stamped backup in
 * the same folder.
 */
#include "dbtool/locked_files.h"

#include "core/failure.h"
#include "core/numbers.h"

namespace vinylorn::dbtool {
namespace {

bool pathExists(const std::filesystem::path& path) {
  std::error_code error;
  // With an error code exists does not throw; a path that cannot be looked up counts as absent.
  return std::filesystem::exists(path, error);
}

std::filesystem::path folderOf(const std::filesystem::path& path) {
  // A bare file name has an empty parent path, so the current folder stands in.
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

std::optional<LockedFile> lockExisting(const std::filesystem::path& path) {
  if (!pathExists(path)) return std::nullopt;
  RecordFile file(path, toolFileLocation);
  FileLock lock = file.lock();
  return LockedFile{std::move(file), std::move(lock)};
}

std::filesystem::path saveBackup(const std::filesystem::path& path, Clock& clock) {
  const ClockReading now = clock.now();
  const std::string stamp = std::to_string(now.year) + twoDigitText(now.month) + twoDigitText(now.day) + "-" +
                            twoDigitText(now.hour) + twoDigitText(now.minute) + twoDigitText(now.second);
  const std::string base = path.filename().string() + ".bak-" + stamp;
  std::filesystem::path backup = folderOf(path) / base;
  // Further backups within one second get "-2", "-3" and so on, since copy_file refuses an
  // existing target.
  for (int n = 2; pathExists(backup); ++n) backup = folderOf(path) / (base + "-" + std::to_string(n));
  std::error_code error;
  std::filesystem::copy_file(path, backup, error);
  if (error) throwFileFailure(error.value(), toolFileLocation, "copy", backup.string());
  return backup;
}

}  // namespace vinylorn::dbtool
