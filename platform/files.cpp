#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/failure.h"
#include "core/text.h"
#include "platform/retry_on_interrupt.h"

namespace vinylorn {
namespace {

// Without O_TRUNC, opening leaves existing records alone. O_CLOEXEC keeps the descriptor, and with
// it the lock, from living on in a program the door starts.
constexpr int readWriteFlags = O_RDWR | O_CREAT | O_CLOEXEC;
// Links are followed to the file they name; a scratch file is never a link.
constexpr int maxLinks = 40;

// Writes all of bytes at offset (or appends when offset is negative).
void writeAll(int fd, std::string_view bytes, off_t offset, int location, const std::filesystem::path& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = retryOnInterrupt([&] {
      return offset < 0 ? ::write(fd, bytes.data() + done, bytes.size() - done)
                        : ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    });
    if (n < 0) throwFileFailure(errno, location, "write", path.string());
    if (n == 0) throwFileFailure(ENOSPC, location, "write", path.string());
    done += static_cast<std::size_t>(n);
  }
}

// open(2), retried when a signal interrupts it; not valid on failure, with errno.
FileDescriptor openRetrying(const std::filesystem::path& path, int flags) {
  return FileDescriptor(retryOnInterrupt([&] { return ::open(path.c_str(), flags, 0644); }));
}

// Asks the open descriptor, not the path, so the answer holds for the very file that will be used.
bool isRegular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// A FIFO would block the open itself: it is opened without waiting, then
// refused with everything else that is not a regular file.
FileDescriptor openRegular(const std::filesystem::path& path, int flags, int location) {
  FileDescriptor fd = openRetrying(path, flags | O_NONBLOCK);
  if (!fd) throwFileFailure(errno, location, "open", path.string());
  if (!isRegular(fd.get())) throw Failure(code::pathFileAccessError, location, path.string() + ": not a regular file");
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// An inode number is unique only within its device, so both are needed.
FileIdentity identityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileIdentity> identityAt(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

void lockWhole(int fd, int location, const std::filesystem::path& path) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  if (retryOnInterrupt([&] { return ::fcntl(fd, F_OFD_SETLKW, &lock); }) < 0)
    throwFileFailure(errno, location, "lock", path.string());
}

// A bare name such as DOOR.DAT has an empty parent, which cannot be opened as a folder; "." stands
// in for it.
std::filesystem::path folderOf(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The file a chain of symbolic links ends at (path itself when it is none).
std::filesystem::path followLinks(std::filesystem::path path) {
  // The hop limit ends a circle of links; the path reached by then is returned as it is.
  for (int hop = 0; hop < maxLinks; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return path;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return path;
    // A relative target counts from the link's own folder, not the working directory: /a/link to
    // ../b/f becomes /a/../b/f.
    path = target.is_absolute() ? target : folderOf(path) / target;
  }
  return path;
}

// A rename or removal holds after a crash once its folder is on the disk too.
void syncFolder(const std::filesystem::path& folder) {
  const FileDescriptor fd = openRetrying(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: a folder that cannot be opened or flushed is no failure, as the rename or removal
  // has already happened.
  if (fd) ::fsync(fd.get());
}

// The name of folder's entry that matches name ignoring letter case.
std::optional<std::filesystem::path> entryIgnoringCase(const std::filesystem::path& folder,
                                                       const std::filesystem::path& name) {
  std::error_code error;
  std::string wanted = upperCase(name.string());
  // A folder that cannot be opened gives an empty iteration, so nullopt. With several matches, the
  // first in directory order wins, and that order is unspecified.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (upperCase(entry.path().filename().string()) == wanted) return entry.path().filename();
  }
  return std::nullopt;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    // Unlocks explicitly first: merely closing the old handle would leave the lock in place while
    // the RecordFile shares its open file.
    release();
    file_ = std::move(other.file_);
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void FileLock::release() noexcept {
  if (!file_) return;
  // The file may stay open elsewhere in this process: the lock goes now.
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  ::fcntl(file_.get(), F_OFD_SETLK, &lock);
  // An empty handle makes a second release() do nothing.
  file_ = FileDescriptor();
}

// With no lock held fstat fails and the zeroed struct gives device 0, inode 0.
FileIdentity FileLock::file() const {
  struct stat st {};
  ::fstat(file_.get(), &st);
  return identityOf(st);
}

RecordFile::RecordFile(std::filesystem::path path, int location, Mode mode)
    : RecordFile(std::move(path), location, mode == Mode::ReadWrite ? readWriteFlags : O_RDONLY | O_CLOEXEC,
                 FileDescriptor()) {}

RecordFile::RecordFile(std::filesystem::path path, int location, int flags, FileDescriptor descriptor)
    : path_(std::move(path)), location_(location), flags_(flags), descriptor_(std::move(descriptor)) {
  // A descriptor passed in is used as it is, and flags_ then matters only when lock() must open
  // the path again.
  if (!descriptor_) descriptor_ = openRegular(path_, flags_, location_);
}

std::optional<RecordFile> RecordFile::openForReading(std::filesystem::path path, int location) {
  // Opened without waiting, so a FIFO cannot hold the open. Reads of a
  // regular file never wait either way, and the descriptor is ours alone, so
  // the flag stays.
  FileDescriptor fd = openRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (!fd || !isRegular(fd.get())) return std::nullopt;
  return RecordFile(std::move(path), location, O_RDONLY | O_CLOEXEC, std::move(fd));
}

RecordFile RecordFile::unnamed(const std::filesystem::path& folder, int location) {
  FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string name = (folder / ".vinylorn-XXXXXX").string();
    fd = FileDescriptor(::mkostemp(name.data(), O_CLOEXEC));
    if (!fd) throwFileFailure(errno, location, "create", name);
    ::unlink(name.c_str());
  }
  return RecordFile(folder, location, O_RDWR | O_CLOEXEC, std::move(fd));
}

std::uint64_t RecordFile::length() const {
  struct stat st {};
  if (::fstat(descriptor_.get(), &st) < 0) throwFileFailure(errno, location_, "stat", path_.string());
  return static_cast<std::uint64_t>(st.st_size);
}

std::string RecordFile::read(std::uint64_t offset, std::size_t size) const {
  std::string bytes;
  readInto(offset, size, bytes);
  return bytes;
}

void RecordFile::readInto(std::uint64_t offset, std::size_t size, std::string& buffer) const {
  buffer.resize(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = retryOnInterrupt([&] {
      return ::pread(descriptor_.get(), buffer.data() + done, size - done, static_cast<off_t>(offset + done));
    });
    if (n < 0) {
      const int failure = errno;
      buffer.clear();  // a reader that goes on after the failure holds nothing stale
      throwFileFailure(failure, location_, "read", path_.string());
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  buffer.resize(done);
}

void RecordFile::write(std::uint64_t offset, std::string_view bytes) {
  const std::uint64_t before = length();
  try {
    writeAll(descriptor_.get(), bytes, static_cast<off_t>(offset), location_, path_);
  } catch (const Failure&) {
    // A write that stopped part way (a full disk) must not leave a partial
    // record behind: what it added to the file goes again.
    if (length() > before) retryOnInterrupt([&] { return ::ftruncate(descriptor_.get(), static_cast<off_t>(before)); });
    throw;
  }
}

void RecordFile::truncate(std::uint64_t size) {
  if (retryOnInterrupt([&] { return ::ftruncate(descriptor_.get(), static_cast<off_t>(size)); }) < 0)
    throwFileFailure(errno, location_, "truncate", path_.string());
}

void RecordFile::reserve(std::uint64_t offset, std::uint64_t size) {
  const int taken = retryOnInterrupt([&] {
    return ::fallocate(descriptor_.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(size));
  });
  if (taken == 0 || errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return;
  throwFileFailure(errno, location_, "reserve", path_.string());
}

void RecordFile::sync() {
  if (::fsync(descriptor_.get()) < 0 && errno != EINVAL) throwFileFailure(errno, location_, "sync", path_.string());
}

// Needs a file opened ReadWrite. Reads made before this call may be stale, even from another file,
// once it returns.
FileLock RecordFile::lock() {
  for (;;) {
    // Lock first, compare after: checked the other way round, a rename could slip in between. A
    // path with no file gives nullopt, which equals no identity, so it is opened again too.
    lockWhole(descriptor_.get(), location_, path_);
    // A new file may have been renamed over the path while this one waited on
    // the old: the lock counts only on the file that is at the path now.
    if (identityAt(path_) == identity()) {
      // The duplicate shares the open file description, so the lock outlives this RecordFile.
      FileDescriptor handle(::fcntl(descriptor_.get(), F_DUPFD_CLOEXEC, 0));
      if (!handle) throwFileFailure(errno, location_, "lock", path_.string());
      return FileLock(std::move(handle));
    }
    // Closing the old file drops its lock too.
    descriptor_ = openRegular(path_, flags_, location_);
  }
}

FileIdentity RecordFile::identity() const {
  struct stat st {};
  if (::fstat(descriptor_.get(), &st) < 0) throwFileFailure(errno, location_, "stat", path_.string());
  return identityOf(st);
}

// Links are resolved first so that the scratch file shares the target's folder, as rename cannot
// cross file systems. PLAYERS.DAT gives PLAYERS.$$$.
std::filesystem::path scratchPathFor(const std::filesystem::path& path) {
  const std::filesystem::path target = followLinks(path);
  return folderOf(target) / (target.stem().string() + ".$$$");
}

Replacement::Replacement(const std::filesystem::path& path, int location) : Replacement(path, location, Scratch::New) {}

Replacement::Replacement(const std::filesystem::path& path, int location, Scratch scratch)
    : path_(path), target_(followLinks(path)), scratch_(scratchPathFor(path)), location_(location) {
  // The lock on the scratch file keeps two replacements of one file apart;
  // a scratch file left by a process that ended is simply written anew.
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (scratch == Scratch::New ? O_CREAT : 0);
  // O_NOFOLLOW makes the open fail if a link sits at the scratch name. Without O_CREAT, a left
  // scratch file that has vanished is a failure, not a new empty file.
  RecordFile file(scratch_, location_, flags, FileDescriptor());
  FileLock lock = file.lock();
  if (scratch == Scratch::New) {
    // Only under the lock: emptying the file earlier could wipe what another process is still
    // writing.
    file.truncate(0);
    // Keep the old file's permission bits: the board may rely on them.
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) ::fchmod(file.descriptor_.get(), old.st_mode & 07777);
  } else {
    // A left scratch file keeps its content, and appending would go on after it.
    length_ = file.length();
  }
  file_.emplace(LockedFile{std::move(file), std::move(lock)});
}

// Unlinks while still locked, so a process waiting for this lock finds the path changed and opens
// a fresh scratch file. After commit file_ is empty, and nothing is removed.
Replacement::~Replacement() {
  if (!file_) return;
  ::unlink(scratch_.c_str());
  file_.reset();
}

void Replacement::append(std::string_view bytes) {
  file_->file.write(length_, bytes);
  // Advances only when the write succeeded, so a failed append leaves the position where it was.
  // Neither append nor flush may be called after commit, which empties file_.
  length_ += bytes.size();
  flushed_ = false;
}

void Replacement::flush() {
  file_->file.sync();
  flushed_ = true;
}

LockedFile Replacement::commit() {
  // Content must reach the disk before the rename, or a crash could leave the new name on missing
  // data.
  if (!flushed_) flush();
  // If this throws, file_ is still set and the destructor removes the scratch file.
  if (::rename(scratch_.c_str(), target_.c_str()) < 0) throwFileFailure(errno, location_, "rename", target_.string());
  syncFolder(folderOf(target_));
  // Takes path_ and ordinary flags in place of the scratch ones: a later lock() may reopen the
  // path, and O_NOFOLLOW would refuse it when it is a link.
  LockedFile replaced{RecordFile(path_, location_, readWriteFlags, std::move(file_->file.descriptor_)),
                      std::move(file_->lock)};
  file_.reset();
  return replaced;
}

std::optional<LockedFile> commitLeftScratch(const std::filesystem::path& path, int location) {
  struct stat st {};
  // lstat sees a link itself, so one at the scratch name goes on to the open, which refuses it.
  if (::lstat(scratchPathFor(path).c_str(), &st) != 0) return std::nullopt;
  Replacement left(path, location, Replacement::Scratch::Left);
  return left.commit();
}

void replaceFile(const std::filesystem::path& path, std::string_view content, int location) {
  Replacement replacement(path, location);
  replacement.append(content);
  // Holds the lock until the function returns.
  const LockedFile replaced = replacement.commit();
}

void removeFile(const std::filesystem::path& path, int location) {
  if (::unlink(path.c_str()) < 0 && errno != ENOENT) throwFileFailure(errno, location, "remove", path.string());
  syncFolder(folderOf(path));
}

std::optional<FileStamp> regularFileStamp(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

bool fileReadable(const std::filesystem::path& path) {
  // Really opening the file tests the permissions; O_NONBLOCK keeps a FIFO from waiting for a
  // writer. Folders also open for reading, hence the extra check.
  const FileDescriptor fd = openRetrying(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  return fd && ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
  const FileDescriptor fd = openRetrying(path, O_RDONLY | O_CLOEXEC);
  if (!fd) return std::nullopt;
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = retryOnInterrupt([&] { return ::read(fd.get(), buffer, sizeof buffer); });
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return content;
}

void appendToFile(const std::filesystem::path& path, std::string_view content, int location) {
  const FileDescriptor fd = openRetrying(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC);
  if (!fd) throwFileFailure(errno, location, "open", path.string());
  // The -1 selects plain write, and O_APPEND places each write at the current end of the file.
  writeAll(fd.get(), content, -1, location, path);
}

bool folderWritableByAnyone(const std::filesystem::path& folder) {
  struct stat st {};
  // Mode 0777 gives true, 1777 and 0775 false; a folder that cannot be examined gives false.
  return ::stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) == 0;
}

std::filesystem::path findIgnoringCase(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::exists(path, error)) return path;

  // Match each missing component in its folder, ignoring letter case.
  std::filesystem::path found = path.root_path();
  // For /bbs/DOOR.SYS stored as door.sys, bbs is taken as it stands and the last part is matched
  // in /bbs, giving /bbs/door.sys. An exact name wins over one in other case.
  for (const auto& component : path.relative_path()) {
    if (std::filesystem::exists(found / component, error)) {
      found /= component;
      continue;
    }
    // A relative path starts with found empty, which cannot be listed, so the search begins in the
    // working directory.
    auto match = entryIgnoringCase(found.empty() ? std::filesystem::path(".") : found, component);
    if (!match) return path;
    found /= *match;
  }
  return found;
}

}  // namespace vinylorn
