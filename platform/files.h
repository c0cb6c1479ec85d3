// Files of the door: random-access record files with whole-file locks shared
// between nodes, and whole text files read and replaced safely. Failures are
// thrown as Failure with the code of the failure table and the caller's
// location code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vinylorn {

// An exclusive lock on a whole file, held until destroyed. It is an
// open-file-description lock, so closing another descriptor of the same file
// (a second open inside the same process) does not drop it.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(int descriptor) : descriptor_(descriptor) {}
  FileLock(FileLock&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  int descriptor_ = -1;
};

class RecordFile {
 public:
  enum class Mode { ReadWrite, ReadOnly };
  // ReadWrite creates an empty file when it is missing; ReadOnly fails with
  // "File not found" instead.
  RecordFile(std::filesystem::path path, int location, Mode mode = Mode::ReadWrite);
  RecordFile(RecordFile&& other) noexcept;
  RecordFile& operator=(RecordFile&&) = delete;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile();

  std::uint64_t length() const;
  // Up to size bytes at offset; fewer at the end of the file.
  std::string read(std::uint64_t offset, std::size_t size) const;
  // All of bytes at offset, or the failure (a full disk is code 61) with the
  // file no longer than it was: no partial record is left behind.
  void write(std::uint64_t offset, std::string_view bytes);
  void truncate(std::uint64_t size);
  void sync();
  // Waits for the exclusive lock on the whole file. When another process has
  // renamed a new file over the path meanwhile, the file is opened again and
  // the new one locked, so a writer never adds to a replaced file.
  [[nodiscard]] FileLock lock();
  int descriptor() const { return descriptor_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int location_;
  int flags_ = 0;
  int descriptor_ = -1;
};

// True when the file can be opened for reading.
bool fileReadable(const std::filesystem::path& path);

// The whole file, or nullopt when it cannot be opened for reading.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Writes content to a new file in the same folder, flushes it to disk and
// renames it over path, so a failure (a full disk) leaves the old file whole.
void replaceFile(const std::filesystem::path& path, std::string_view content, int location);

// Appends content in one write (creating the file), or fails.
void appendToFile(const std::filesystem::path& path, std::string_view content, int location);

// The path itself when it exists; otherwise a file in the same folder whose
// name matches ignoring letter case (boards write both door.sys and
// DOOR.SYS); otherwise the path unchanged.
std::filesystem::path findIgnoringCase(const std::filesystem::path& path);

}  // namespace vinylorn
