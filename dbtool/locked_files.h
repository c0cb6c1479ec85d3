// The data files as the tool changes them beside running doors: each held
// with its lock, and a copy kept before a repair.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace vinylorn::dbtool {

// A file outside the data files' lock order (trivia.dat) opened and under its
// lock, which RecordFile::lock takes on the file at the path when the lock
// is granted. nullopt when the file is missing.
std::optional<LockedFile> lockExisting(const std::filesystem::path& path);

// The location code of the tool's failures.
inline constexpr int toolFileLocation = 900;

// A copy of the file beside it, "NAME.bak-YYYYMMDD-HHMMSS" (with "-2", "-3"
// ... when that name is taken), stamped with the clock's time of day;
// returns the copy's path.
std::filesystem::path saveBackup(const std::filesystem::path& path, Clock& clock);

}  // namespace vinylorn::dbtool
