// The one owner of a system descriptor (a file, a socket, a pipe's end, a
// terminal): every descriptor the door opens is held by one, so none is
// closed twice or left open on a path that throws.
#pragma once

#include <utility>

namespace vinylorn {

// A descriptor owned by one object: closed when the object is destroyed or
// given another descriptor.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) noexcept : descriptor_(descriptor) {}
  FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.descriptor_) { other.descriptor_ = -1; }
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return descriptor_; }
  explicit operator bool() const { return descriptor_ >= 0; }
  // Hands the descriptor to an owner that closes it itself (fdopendir's
  // DIR): it is no longer closed here.
  int release() noexcept { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_ = -1;
};

}  // namespace vinylorn
