// The door's exit statuses, as the board and the sysop's scripts read them.
#pragma once

namespace vinylorn {

// Every orderly end: the caller quit, the sysop ended the call, a time
// limit, a lost carrier; a finished deletion or node set-up.
inline constexpr int exitOrderly = 0;
// After a failure report, or work that could not be done.
inline constexpr int exitFailure = 1;
// A configuration error at start-up, or a bad option.
inline constexpr int exitBadSetup = 2;

}  // namespace vinylorn
