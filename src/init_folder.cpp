/*
 * Finds the kit of sample files and copies it into a node folder. The search tries the installed
 * data folder first and the source tree second. The whole kit is checked before the first copy, so
 * an incomplete one copies nothing, and files already in the node folder are counted and left
 * alone. Problems go to errors with exitFailure; a finished run ends with a summary on out.
 */
#include "src/init_folder.h"

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "door/exit_status.h"

namespace vinylorn {

namespace {

// One screen file stands for the whole kit. The error_code form makes a path that cannot be
// examined count as no kit instead of throwing.
bool isKitFolder(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::is_regular_file(folder / "1.ans", error);
}

// <prefix>/share/vinylorn beside <prefix>/bin/vinylorn, else the source
// tree's data folder.
std::optional<std::filesystem::path> findKit() {
  std::error_code error;
  // When the link cannot be read, the installed folder is passed over and only the source tree is
  // tried.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path dataDir = VINYLORN_DATADIR;
    // A relative data directory is taken from the parent of the program's folder: "share" with
    // /usr/local/bin/vinylorn gives /usr/local/share/vinylorn. An absolute one is used as it
    // stands.
    const std::filesystem::path installed =
        (dataDir.is_absolute() ? dataDir : executable.parent_path().parent_path() / dataDir) / "vinylorn";
    if (isKitFolder(installed)) return installed;
  }
  const std::filesystem::path source = VINYLORN_SOURCE_DATA;
  if (isKitFolder(source)) return source;
  return std::nullopt;
}

}  // namespace

int initNodeFolder(const std::filesystem::path& folder, std::ostream& out, std::ostream& errors) {
  const std::optional<std::filesystem::path> kit = findKit();
  if (!kit) {
    errors << "vinylorn: the sample screens and data are not installed (no " VINYLORN_DATADIR
              "/vinylorn "
              "beside the program, no " VINYLORN_SOURCE_DATA ")\n";
    return exitFailure;
  }
  const std::filesystem::path& share = *kit;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    errors << "vinylorn: cannot make the folder " << folder.string() << ": "
           << (error ? error.message() : "a file of that name is in the way") << "\n";
    return exitFailure;
  }

  // The kit's own files, whichever folder holds them: data/ has more (the
  // database's source text) that a node folder has no use for.
  std::vector<std::filesystem::path> files;
  std::istringstream names(VINYLORN_KIT);
  // Names are split at white space, so the name of a kit file cannot contain a blank.
  for (std::string name; names >> name;) {
    if (!std::filesystem::is_regular_file(share / name, error)) {
      errors << "vinylorn: the kit in " << share.string() << " lacks " << name << "\n";
      return exitFailure;
    }
    files.push_back(share / name);
  }

  int copied = 0;
  int kept = 0;
  for (const std::filesystem::path& source : files) {
    const std::filesystem::path target = folder / source.filename();
    // symlink_status does not follow links, so even a link that leads nowhere counts as present
    // and is kept.
    if (std::filesystem::exists(std::filesystem::symlink_status(target))) {
      ++kept;
      continue;
    }
    // With copy_options::none an existing target is an error, so a file that appears after the
    // test above is not overwritten.
    if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, error)) {
      errors << "vinylorn: cannot copy " << source.string() << " to " << target.string() << ": " << error.message()
             << "\n";
      return exitFailure;
    }
    ++copied;
  }

  out << "vinylorn: node folder " << folder.string() << " set up from " << share.string() << " (" << copied
      << " files copied, " << kept << " already there and kept).\n"
      << "Edit " << (folder / "door.cfg").string() << ": line 1 the drop file your board writes\n"
      << "(for example /sbbs/node1/DOOR32.SYS), line 2 your board's name, lines 3 and 4\n"
      << "your first and last name. Then start the door from this folder, for example\n"
      << "  cd " << folder.string() << " && vinylorn --stdio door.cfg\n";
  return exitOrderly;
}

}  // namespace vinylorn
