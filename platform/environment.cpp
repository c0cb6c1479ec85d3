/*
 * Reads the live process environment, copying each name because getenv needs a NUL-terminated
 * string.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace vinylorn {

std::optional<std::string> SystemEnvironment::get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace vinylorn
