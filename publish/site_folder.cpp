/*
 * Builds a new version of the site in a folder of its own and makes it visible by replacing one
 * symbolic link. The constructor takes the lock, works out the next number from the present link
 * and makes the folder; the page writer then fills it, and swapIn must come last. Until the link
 * is replaced, the destructor undoes the work. Pages that did not change can be hard links into
 * the version before, so versions may share files on disk.
 */
#include "publish/site_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/file_descriptor.h"
#include "publish/snapshot.h"

namespace vinylorn::publish {
namespace {

namespace fs = std::filesystem;

std::string reason(const std::error_code& error) { return error.message(); }

[[noreturn]] void cannotWrite(const fs::path& where, const std::string& why) {
  throw PublishError("cannot write the site beside " + where.string() + ": " + why +
                     "; the site there is left as it was");
}

// The number of a version folder ".NAME.N", 0 when name is none.
std::uint64_t versionNumber(const std::string& name, const std::string& prefix) {
  // With the prefix ".site.", ".site.12" gives 12, while ".site.lock", ".site.data" and
  // ".site.link" give 0 because a character after the prefix is no digit. This keeps the cleanup
  // in swapIn away from them.
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  std::uint64_t number = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    number = number * 10 + static_cast<std::uint64_t>(name[i] - '0');
  }
  return number;
}

// A folder that cannot be opened is passed over without an error.
void syncFolder(const fs::path& folder) {
  const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (descriptor) ::fsync(descriptor.get());
}

bool sameBytes(const fs::path& path, std::string_view content) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // The extra byte exposes a longer file: for 10 bytes of content up to 11 are read, and a count
  // of 11 means the files differ.
  std::string bytes(content.size() + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<std::size_t>(in.gcount()) == content.size() &&
         std::string_view(bytes).substr(0, content.size()) == content;
}

// Compares in pieces of 64 KiB, so pages too big to hold in memory can be checked. Different sizes
// settle it without reading.
bool sameFiles(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  std::ifstream left(a, std::ios::binary), right(b, std::ios::binary);
  std::string x(1 << 16, '\0'), y(1 << 16, '\0');
  while (left && right) {
    left.read(x.data(), static_cast<std::streamsize>(x.size()));
    right.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (left.gcount() != right.gcount() ||
        x.compare(0, static_cast<std::size_t>(left.gcount()), y, 0, static_cast<std::size_t>(right.gcount())) != 0)
      return false;
  }
  return true;
}

}  // namespace

SiteFolder::SiteFolder(const fs::path& dir) {
  dir_ = fs::absolute(dir).lexically_normal();
  if (!dir_.has_filename()) dir_ = dir_.parent_path();
  parent_ = dir_.parent_path();
  name_ = dir_.filename().string();
  std::error_code error;
  if (!fs::is_directory(parent_, error)) cannotWrite(dir_, "no folder " + parent_.string());
  if (::access(parent_.c_str(), W_OK | X_OK) != 0) cannotWrite(dir_, std::strerror(errno));
  // The lock is taken before the link is read, so two publishers cannot pick the same next number.
  lock_.emplace(LockedFile{RecordFile(parent_ / ("." + name_ + ".lock"), publishFileLocation), {}});
  lock_->lock = lock_->file.lock();

  // The link itself is examined, not the folder it leads to.
  const fs::file_status status = fs::symlink_status(dir_, error);
  if (status.type() == fs::file_type::symlink) {
    const fs::path target = fs::read_symlink(dir_, error);
    nextNumber_ = versionNumber(target.filename().string(), "." + name_ + ".") + 1;
    // A result of 1 means the target's name held no version number. The target must also be a bare
    // name, as swapIn writes it, because it is looked up beside the link.
    if (nextNumber_ == 1 || target.has_parent_path())
      throw PublishError(dir_.string() + " is a link to " + target.string() +
                         ", not to a site the publisher wrote; remove the link or name another folder");
    current_ = parent_ / target;
  } else if (status.type() != fs::file_type::not_found) {
    throw PublishError(dir_.string() + " already exists and is no site the publisher wrote (it keeps " +
                       "the name as a link to the newest version); move it away or name another folder");
  }
  next_ = parent_ / ("." + name_ + "." + std::to_string(nextNumber_));
  // A run that was killed may have left a folder with this number.
  fs::remove_all(next_, error);
  if (!fs::create_directory(next_, error)) cannotWrite(dir_, reason(error));
}

// The lock is a member and is released only after this body, so the removal still happens under
// it.
SiteFolder::~SiteFolder() {
  std::error_code error;
  fs::remove_all(scratch(), error);
  if (!swapped_) fs::remove_all(next_, error);
}

fs::path SiteFolder::scratch() const { return parent_ / ("." + name_ + ".data"); }

void SiteFolder::swapIn() {
  const fs::path link = parent_ / ("." + name_ + ".link");
  std::error_code error;
  // A leftover link would make create_symlink fail.
  fs::remove(link, error);
  syncFolder(next_);
  fs::create_symlink(next_.filename(), link, error);
  if (error) cannotWrite(dir_, reason(error));
  if (::rename(link.c_str(), dir_.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    fs::remove(link, error);
    cannotWrite(dir_, why);
  }
  swapped_ = true;
  syncFolder(parent_);
  const std::string prefix = "." + name_ + ".";
  // If version 4 was current and 5 is new, keep is 4: versions 1 to 3 go, 4 and 5 stay. Pages that
  // a newer version shares survive, since a file's data lasts as long as one hard link to it does.
  const std::uint64_t keep = current_ ? nextNumber_ - 1 : nextNumber_;
  for (const fs::directory_entry& entry : fs::directory_iterator(parent_, error)) {
    const std::uint64_t number = versionNumber(entry.path().filename().string(), prefix);
    if (number != 0 && number < keep) fs::remove_all(entry.path(), error);
  }
}

PageWriter::PageWriter(fs::path folder, std::optional<fs::path> previous)
    : folder_(std::move(folder)), previous_(std::move(previous)) {}

fs::path PageWriter::pathOf(const std::string& page) {
  fs::path path = folder_ / page;
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  return path;
}

// When the link cannot be made the result is false, and write then stores the page as a file of
// its own.
bool PageWriter::keepOld(const std::string& page, std::string_view content) {
  if (!previous_ || !sameBytes(*previous_ / page, content)) return false;
  std::error_code error;
  fs::create_hard_link(*previous_ / page, pathOf(page), error);
  if (error) return false;
  ++kept_;
  return true;
}

// Write a page only once per version: a kept page shares its data with the version before, and
// opening it again here would truncate both.
void PageWriter::write(const std::string& page, std::string_view content) {
  if (keepOld(page, content)) return;
  const fs::path path = pathOf(page);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.flush();
  // This one test after the flush catches a failed open, write or flush.
  if (!out) throw PublishError("cannot write " + path.string() + "; the site there is left as it was");
  ++written_;
}

void PageWriter::written(const std::string& page) {
  const fs::path path = folder_ / page;
  std::error_code error;
  if (previous_ && sameFiles(*previous_ / page, path)) {
    // The new file must go first, as a hard link cannot be made over an existing name. After that
    // there is no copy to fall back on, so a failed link throws.
    fs::remove(path, error);
    fs::create_hard_link(*previous_ / page, path, error);
    if (!error) {
      ++kept_;
      return;
    }
    throw PublishError("cannot write " + path.string() + ": " + error.message());
  }
  ++written_;
}

}  // namespace vinylorn::publish
