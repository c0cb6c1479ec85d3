// Callers as rating.dat and comments.dat know them.
#pragma once

#include <string>
#include <string_view>

namespace vinylorn {

// A caller's name as rating.dat and comments.dat compare it: its first 30
// characters, trailing blanks removed, upper case.
std::string comparableCallerName(std::string_view name);

}  // namespace vinylorn
