#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "core/failure.h"
#include "core/text.h"

namespace vinylorn {
namespace {

// Writes all of bytes at offset (or appends when offset is negative).
void writeAll(int fd, std::string_view bytes, off_t offset, int location, const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = offset < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                           : ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                      offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileFailure(errno, location, "write", path.string());
    }
    if (n == 0) throwFileFailure(ENOSPC, location, "write", path.string());
    done += static_cast<std::size_t>(n);
  }
}

// open(2), retried when a signal interrupts it; -1 with errno on failure.
int openRetrying(const std::filesystem::path& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void lockWhole(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  while (fcntl(fd, F_OFD_SETLKW, &lock) < 0) {
    if (errno != EINTR) throwFileFailure(errno, 0, "lock", "descriptor " + std::to_string(fd));
  }
}

// The name of folder's entry that matches name ignoring letter case.
std::optional<std::filesystem::path> entryIgnoringCase(const std::filesystem::path& folder,
                                                       const std::filesystem::path& name) {
  std::error_code error;
  std::string wanted = upperCase(name.string());
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (upperCase(entry.path().filename().string()) == wanted) return entry.path().filename();
  }
  return std::nullopt;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    this->~FileLock();
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (descriptor_ < 0) return;
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  fcntl(descriptor_, F_OFD_SETLK, &lock);
  descriptor_ = -1;
}

RecordFile::RecordFile(std::filesystem::path path, int location, Mode mode)
    : path_(std::move(path)), location_(location) {
  flags_ = O_CLOEXEC | (mode == Mode::ReadWrite ? O_RDWR | O_CREAT : O_RDONLY);
  descriptor_ = openRetrying(path_, flags_);
  if (descriptor_ < 0) throwFileFailure(errno, location_, "open", path_.string());
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : path_(std::move(other.path_)), location_(other.location_), flags_(other.flags_), descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

RecordFile::~RecordFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::uint64_t RecordFile::length() const {
  struct stat st {};
  if (fstat(descriptor_, &st) < 0) throwFileFailure(errno, location_, "stat", path_.string());
  return static_cast<std::uint64_t>(st.st_size);
}

std::string RecordFile::read(std::uint64_t offset, std::size_t size) const {
  std::string bytes(size, '\0');
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(descriptor_, bytes.data() + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileFailure(errno, location_, "read", path_.string());
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

void RecordFile::write(std::uint64_t offset, std::string_view bytes) {
  const std::uint64_t before = length();
  try {
    writeAll(descriptor_, bytes, static_cast<off_t>(offset), location_, path_);
  } catch (const Failure&) {
    // A write that stopped part way (a full disk) must not leave a partial
    // record behind: what it added to the file goes again.
    if (length() > before) {
      while (::ftruncate(descriptor_, static_cast<off_t>(before)) < 0 && errno == EINTR) {
      }
    }
    throw;
  }
}

void RecordFile::truncate(std::uint64_t size) {
  while (::ftruncate(descriptor_, static_cast<off_t>(size)) < 0) {
    if (errno != EINTR) throwFileFailure(errno, location_, "truncate", path_.string());
  }
}

void RecordFile::sync() {
  if (::fsync(descriptor_) < 0 && errno != EINVAL) throwFileFailure(errno, location_, "sync", path_.string());
}

FileLock RecordFile::lock() {
  for (;;) {
    lockWhole(descriptor_);
    // A new file may have been renamed over the path while this one waited on
    // the old: the lock counts only on the file that is at the path now.
    struct stat held {};
    struct stat atPath {};
    if (fstat(descriptor_, &held) == 0 && ::stat(path_.c_str(), &atPath) == 0 && held.st_dev == atPath.st_dev &&
        held.st_ino == atPath.st_ino)
      return FileLock(descriptor_);
    int fresh = openRetrying(path_, flags_);
    if (fresh < 0) throwFileFailure(errno, location_, "open", path_.string());
    ::close(descriptor_);  // and with it the lock on the old file
    descriptor_ = fresh;
  }
}

bool fileReadable(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool regular = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return regular;
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

void replaceFile(const std::filesystem::path& path, std::string_view content, int location) {
  std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  std::random_device entropy;
  std::filesystem::path temporary =
      folder / ("." + path.filename().string() + "." + std::to_string(getpid()) + "." + std::to_string(entropy()) + ".tmp");

  int fd = openRetrying(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
  if (fd < 0) throwFileFailure(errno, location, "create", temporary.string());

  // Keep the old file's permission bits: the board may rely on them.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);

  try {
    writeAll(fd, content, -1, location, path);
    if (::fsync(fd) < 0) throwFileFailure(errno, location, "sync", temporary.string());
  } catch (...) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw;
  }
  if (::close(fd) < 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    throwFileFailure(saved, location, "close", temporary.string());
  }
  if (::rename(temporary.c_str(), path.c_str()) < 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    throwFileFailure(saved, location, "rename", path.string());
  }
}

void appendToFile(const std::filesystem::path& path, std::string_view content, int location) {
  int fd = openRetrying(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC);
  if (fd < 0) throwFileFailure(errno, location, "open", path.string());
  try {
    writeAll(fd, content, -1, location, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
}

std::filesystem::path findIgnoringCase(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return path;

  // Match each missing component in its folder, ignoring letter case.
  std::filesystem::path found = path.root_path();
  for (const auto& component : path.relative_path()) {
    if (std::filesystem::exists(found / component, error)) {
      found /= component;
      continue;
    }
    auto match = entryIgnoringCase(found.empty() ? std::filesystem::path(".") : found, component);
    if (!match) return path;
    found /= *match;
  }
  return found;
}

}  // namespace vinylorn
