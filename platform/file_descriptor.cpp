/*
 * Closes the held descriptor on move assignment and destruction; a negative value means none.
 */
#include "platform/file_descriptor.h"

#include <unistd.h>

namespace vinylorn {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  // Moving onto itself would otherwise close the descriptor and lose it.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

}  // namespace vinylorn
