// The data files as the tool changes them beside running doors: a lock held
// with its file, and replacements that keep every writer in step.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vinylorn::dbtool {

// A data file held under its lock. Destroyed in reverse order: the lock is
// released before the file is closed.
struct LockedFile {
  RecordFile file;
  FileLock lock;
};

// Opens path and waits for its lock, which RecordFile::lock takes on the file
// at the path when the lock is granted. nullopt when the file is missing.
std::optional<LockedFile> lockExisting(const std::filesystem::path& path);
// As lockExisting, creating an empty file when it is missing.
LockedFile lockCreating(const std::filesystem::path& path);

// Records written one after another to a new file in the same folder, which
// then takes the place of the locked file. The lock on the old file stays
// held until the caller releases it: writers waiting on it find the path
// renamed under them and lock the new file (RecordFile::lock's re-check).
class Replacement {
 public:
  explicit Replacement(const std::filesystem::path& path);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  void append(std::string_view bytes);
  // Flushed to disk, renamed over the path, the folder flushed too.
  void commit();

 private:
  std::filesystem::path path_;
  std::filesystem::path temporary_;
  std::optional<RecordFile> file_;
  std::uint64_t length_ = 0;
  bool committed_ = false;
};

// A copy of the file beside it, "NAME.bak-YYYYMMDD-HHMMSS" (with "-2", "-3"
// ... when that name is taken); returns the copy's path.
std::filesystem::path saveBackup(const std::filesystem::path& path);

}  // namespace vinylorn::dbtool
