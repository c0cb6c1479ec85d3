// Files of the door: random-access record files with whole-file locks shared
// between nodes, and whole files replaced safely. Failures are thrown as
// Failure with the code of the failure table and the caller's location code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_descriptor.h"

namespace vinylorn {

// Which file on disk a descriptor or a path refers to.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An exclusive lock on a whole open file, held until destroyed. It is an
// open-file-description lock kept through a handle of its own on that open
// file, so neither closing another descriptor of the same file nor closing
// the RecordFile it was taken through drops it.
class FileLock {
 public:
  FileLock() = default;
  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  bool held() const { return static_cast<bool>(file_); }
  // The locked file.
  FileIdentity file() const;

 private:
  friend class RecordFile;
  explicit FileLock(FileDescriptor file) : file_(std::move(file)) {}
  void release() noexcept;

  FileDescriptor file_;
};

class RecordFile {
 public:
  enum class Mode { ReadWrite, ReadOnly };
  // ReadWrite creates an empty file when it is missing; ReadOnly fails with
  // "File not found" instead. Symbolic links are followed; anything at the
  // end of them that is not a regular file (a device, a FIFO, a folder) is
  // refused with a failure that says so.
  RecordFile(std::filesystem::path path, int location, Mode mode = Mode::ReadWrite);
  // The file when it exists and is a regular file that can be read; nullopt
  // otherwise.
  static std::optional<RecordFile> openForReading(std::filesystem::path path, int location);
  // A new file in folder that has no name: it holds work in progress and
  // goes with its last descriptor, also when the process is killed.
  static RecordFile unnamed(const std::filesystem::path& folder, int location);

  std::uint64_t length() const;
  // Up to size bytes at offset; fewer at the end of the file.
  std::string read(std::uint64_t offset, std::size_t size) const;
  // The same into buffer, whose room is kept for the next read: a reader of
  // many blocks allocates and clears its buffer once.
  void readInto(std::uint64_t offset, std::size_t size, std::string& buffer) const;
  // All of bytes at offset, or the failure (a full disk is code 61) with the
  // file no longer than it was: no partial record is left behind.
  void write(std::uint64_t offset, std::string_view bytes);
  void truncate(std::uint64_t size);
  // Room for size bytes from offset taken on the disk now, without changing
  // the file's length, so that a write there later cannot find the disk
  // full. Where the file system cannot say, nothing is taken.
  void reserve(std::uint64_t offset, std::uint64_t size);
  void sync();
  // Waits for the exclusive lock on the whole file. When another process has
  // renamed a new file over the path meanwhile, the file is opened again and
  // the new one locked, so a writer never writes to a replaced file.
  [[nodiscard]] FileLock lock();
  FileIdentity identity() const;
  const std::filesystem::path& path() const { return path_; }

 private:
  friend class Replacement;
  // Opens path with flags unless descriptor is given.
  RecordFile(std::filesystem::path path, int location, int flags, FileDescriptor descriptor);

  std::filesystem::path path_;
  int location_;
  int flags_ = 0;
  FileDescriptor descriptor_;
};

// A record file held under its lock.
struct LockedFile {
  RecordFile file;
  FileLock lock;
};

// A file replaced whole. The new content goes to a scratch file NAME.$$$ in
// the folder of the file (at the end of any symbolic links, so the links stay
// and go on naming the one file), which is locked from the moment it is
// opened. commit flushes it to disk, renames it over the file and flushes the
// folder, and hands back the new file still locked: no other process locks
// the file at the path before the caller lets go. A replacement that is not
// committed (a failure, a full disk) removes its scratch file, and the old
// file stays as it was.
class Replacement {
 public:
  Replacement(const std::filesystem::path& path, int location);
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;
  ~Replacement();

  void append(std::string_view bytes);
  // Everything written so far on the disk: after this, commit only renames.
  void flush();
  [[nodiscard]] LockedFile commit();

 private:
  friend std::optional<LockedFile> commitLeftScratch(const std::filesystem::path& path, int location);
  enum class Scratch { New, Left };
  Replacement(const std::filesystem::path& path, int location, Scratch scratch);

  std::filesystem::path path_;
  std::filesystem::path target_;
  std::filesystem::path scratch_;
  int location_;
  std::optional<LockedFile> file_;
  std::uint64_t length_ = 0;
  bool flushed_ = false;
};

// The scratch file a Replacement of path writes.
std::filesystem::path scratchPathFor(const std::filesystem::path& path);

// The commit of a Replacement whose process ended after it flushed its
// scratch file: that file locked and renamed over path. nullopt when there
// is no scratch file.
std::optional<LockedFile> commitLeftScratch(const std::filesystem::path& path, int location);

// content as the whole new file at path, by a Replacement released at once.
void replaceFile(const std::filesystem::path& path, std::string_view content, int location);

// Removes the file, and flushes the folder so that the removal holds after
// a crash; a missing file is no failure.
void removeFile(const std::filesystem::path& path, int location);

// What a reader that keeps a file's bytes compares to tell that the file
// changed: its size and the time it was last written, to the nanosecond.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at path (symbolic links followed) from one
// stat; nullopt when there is none.
std::optional<FileStamp> regularFileStamp(const std::filesystem::path& path);

// True when the file can be opened for reading.
bool fileReadable(const std::filesystem::path& path);

// The whole file, or nullopt when it cannot be opened for reading.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Appends content in one write (creating the file), or fails.
void appendToFile(const std::filesystem::path& path, std::string_view content, int location);

// True when users other than the owner and the group may rename and remove
// the files in the folder: it is writable by all and not sticky (as /tmp
// is, where each user's files are safe from the others).
bool folderWritableByAnyone(const std::filesystem::path& folder);

// The path itself when it exists; otherwise a file in the same folder whose
// name matches ignoring letter case (boards write both door.sys and
// DOOR.SYS); otherwise the path unchanged.
std::filesystem::path findIgnoringCase(const std::filesystem::path& path);

}  // namespace vinylorn
