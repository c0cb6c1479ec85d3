// vinylorn --init DIR: a node folder ready for a board to point at, made
// from the files installed beside the door (or the source tree's data/
// for a build that was never installed).
#pragma once

#include <filesystem>
#include <iosfwd>

namespace vinylorn {

// Copies every file of the kit into folder (made if missing), keeping any
// file already there so a sysop's database and door.cfg survive a second
// run. Says what it did and what to edit next. Returns the exit status.
int initNodeFolder(const std::filesystem::path& folder, std::ostream& out, std::ostream& errors);

}  // namespace vinylorn
