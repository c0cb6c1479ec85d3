/*
 * Locks the data files for an operation and carries out changes that span several of them.
 * commitTogether writes a journal, makes the writes, renames the replacements and removes the
 * journal; if the process dies in between, the next LockedData that gets music.dat's lock finds
 * the journal and has finishJournal repeat the steps. Readers come in through settleRenumbering.
 * The order matters throughout: music.dat's lock comes before the journal is looked at, and the
 * journal goes last.
 */
#include "records/data_locks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include <string>

#include "core/text.h"
#include "records/comments.h"
#include "records/music_record.h"
#include "records/ratings.h"
#include "records/trivia_file.h"

namespace vinylorn {
namespace {

// With Skip, a path whose state cannot be read counts as missing too, because exists then returns
// false. With Create, RecordFile is opened without that test.
std::optional<LockedFile> lockFile(const std::filesystem::path& path, IfMissing missing, int location) {
  std::error_code error;
  if (missing == IfMissing::Skip && !std::filesystem::exists(path, error)) return std::nullopt;
  RecordFile file(path, location);
  FileLock lock = file.lock();
  return LockedFile{std::move(file), std::move(lock)};
}

IfMissing missingRule(DataFile file, std::initializer_list<DataFileUse> files) {
  for (const DataFileUse& use : files)
    if (use.file == file) return use.missing;
  // Reached for music.dat when the caller did not list it: it is still locked if it exists, but
  // not created.
  return IfMissing::Skip;
}

bool asked(DataFile file, std::initializer_list<DataFileUse> files) {
  for (const DataFileUse& use : files)
    if (use.file == file) return true;
  return false;
}

std::string hexOf(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // The unsigned type matters: a negative char shifted right would index outside digits. The byte
  // 0x4a gives "4" and then "a".
  for (const unsigned char byte : bytes) {
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

// Reverses hexOf and takes lower-case digits only. An odd length or another character gives
// nullopt, so a damaged line is not written in part. "4a" becomes 4 * 16 + 10 = 74.
std::optional<std::string> bytesOf(std::string_view hex) {
  const auto value = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  if (hex.size() % 2) return std::nullopt;
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = value(hex[i]), low = value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

std::optional<std::uint64_t> offsetOf(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be digits: "438x" stops before its end and is refused, and so is a number
  // too large for 64 bits.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::optional<DataFile> dataFileNamed(std::string_view name) {
  for (DataFile file : {DataFile::Music, DataFile::Ratings, DataFile::Comments})
    if (name == fileNameOf(file)) return file;
  return std::nullopt;
}

// A journal writes into files of its own folder only, never along a path,
// so it cannot reach outside the folder.
bool plainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// What a dead process left: the writes made again (they were made under the
// lock now held, so nothing came between), then each named data file's
// flushed NAME.$$$ put in place, then the journal removed.
void finishJournal(const std::filesystem::path& folder, const std::string& journal, int location) {
  std::vector<std::string> renames;
  for (const std::string& line : splitLines(journal)) {
    // A line without a blank is a file to rename; "comments.dat 438 4142" is a write of two bytes
    // at offset 438. Names of files to be written must therefore hold no blank.
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) {
      // Only the three data files are renamed; another name is passed over.
      if (dataFileNamed(line)) renames.push_back(line);
      continue;
    }
    const std::size_t second = line.find(' ', space + 1);
    const std::string name = line.substr(0, space);
    const std::optional<std::uint64_t> offset =
        second == std::string::npos ? std::nullopt : offsetOf(line.substr(space + 1, second - space - 1));
    const std::optional<std::string> bytes =
        second == std::string::npos ? std::nullopt : bytesOf(line.substr(second + 1));
    // Offsets are absolute, so making a write that had already been made leaves the same bytes. A
    // line with a part that cannot be read is skipped.
    if (plainFileName(name) && offset && bytes) RecordFile(folder / name, location).write(*offset, *bytes);
  }
  // Keeps the renamed files locked until the journal is gone, so nobody can change them while a
  // repeat of the journal is still possible.
  std::vector<LockedFile> finished;
  for (const std::string& name : renames)
    if (std::optional<LockedFile> now = commitLeftScratch(folder / name, location)) finished.push_back(std::move(*now));
  // Last, because a death before this point must leave the journal for the next process to start
  // over.
  removeFile(folder / journalName, location);
}

}  // namespace

const char* fileNameOf(DataFile file) {
  switch (file) {
    case DataFile::Music:
      return music::fileName;
    case DataFile::Ratings:
      return rating::fileName;
    case DataFile::Comments:
      return comments::fileName;
  }
  return "";
}

// Each round locks music.dat and then looks for a journal. The loop ends in the first round that
// finds none, and only then are the other files locked.
LockedData::LockedData(const std::filesystem::path& folder, std::initializer_list<DataFileUse> files, int location) {
  for (;;) {
    held_[0] = lockFile(folder / music::fileName, missingRule(DataFile::Music, files), location);
    // Without music.dat there is no lock to read the journal under, so it is left unread.
    const std::optional<std::string> journal =
        held_[0] ? readWholeFile(folder / journalName) : std::optional<std::string>();
    if (journal) {
      finishJournal(folder, *journal, location);
      finishedJournal_ = true;
      // The descriptor held may belong to the music.dat that was just replaced, so it is let go
      // and the file is opened again by name.
      held_[0].reset();
      continue;
    }
    for (DataFile other : {DataFile::Ratings, DataFile::Comments})
      if (asked(other, files))
        held_[static_cast<std::size_t>(other)] =
            lockFile(folder / fileNameOf(other), missingRule(other, files), location);
    return;
  }
}

RecordFile* LockedData::file(DataFile which) {
  std::optional<LockedFile>& held = held_[static_cast<std::size_t>(which)];
  return held ? &held->file : nullptr;
}

// The old file moves to old_ instead of being destroyed, which would release its lock before the
// operation ends.
void LockedData::replaced(DataFile which, LockedFile now) {
  std::optional<LockedFile>& held = held_[static_cast<std::size_t>(which)];
  if (held) old_.push_back(std::move(*held));
  held = std::move(now);
}

void settleRenumbering(const std::filesystem::path& folder, int location) {
  std::error_code error;
  if (!std::filesystem::exists(folder / journalName, error)) return;
  // The constructor does the work; the object needs a name so that it lives to the end of the
  // function.
  const LockedData settled(folder, {{DataFile::Music, IfMissing::Skip}}, location);
}

std::vector<std::filesystem::path> scratchFilesIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const char* name : {music::fileName, rating::fileName, comments::fileName, trivia::fileName, journalName}) {
    const std::filesystem::path scratch = scratchPathFor(folder / name);
    // lstat looks at the name itself, so a symbolic link is listed even when its target is
    // missing.
    struct stat st {};
    if (::lstat(scratch.c_str(), &st) == 0) found.push_back(scratch);
  }
  return found;
}

LockedAlbum lockShownAlbum(const std::filesystem::path& folder, const ShownRecord& shown, DataFile entries,
                           int location) {
  LockedData data(folder, {{DataFile::Music, IfMissing::Create}, {entries, IfMissing::Create}}, location);
  // The number is found while music.dat is locked, and it stays true as long as the caller keeps
  // the returned data, which carries the locks.
  const std::optional<std::int32_t> number = currentNumberOf(shown, *data.file(DataFile::Music));
  return {std::move(data), number};
}

std::optional<std::string> unsafeFolderWarning(const std::filesystem::path& folder) {
  if (!folderWritableByAnyone(folder)) return std::nullopt;
  std::error_code ignored;
  return "the data folder " + std::filesystem::absolute(folder, ignored).lexically_normal().string() +
         " is writable by every user, who can point its data files anywhere";
}

std::optional<std::string> readOnlyDataWarning(const std::filesystem::path& folder) {
  std::string refused;
  for (const char* name : {music::fileName, rating::fileName, comments::fileName}) {
    const std::filesystem::path path = folder / name;
    std::error_code error;
    // A missing file is no obstacle in itself; whether it can be created depends on the folder,
    // tested below.
    if (!std::filesystem::exists(path, error)) continue;
    if (::access(path.c_str(), W_OK) != 0)
      refused += std::string(refused.empty() ? "" : ", ") + name + " (" + std::strerror(errno) + ")";
  }
  // Replacements and new files need the folder itself.
  if (refused.empty() && ::access(folder.c_str(), W_OK) != 0)
    refused = "the folder (" + std::string(std::strerror(errno)) + ")";
  if (refused.empty()) return std::nullopt;
  std::error_code ignored;
  return "the data files in " + std::filesystem::absolute(folder, ignored).lexically_normal().string() +
         " cannot be written: " + refused + "; callers can browse and search, but not rate, comment or add listings";
}

void commitTogether(const std::filesystem::path& folder, LockedData& data,
                    const std::vector<std::pair<DataFile, Replacement*>>& replacements, int location,
                    const std::vector<FileWrite>& writes) {
  // One step alone cannot be left half done between files; two renames, or a write and a rename,
  // can.
  const bool journalled = writes.size() + replacements.size() > 1;
  std::string journal;
  for (const FileWrite& write : writes)
    journal += write.name + " " + std::to_string(write.offset) + " " + hexOf(write.bytes) + "\r\n";
  for (const auto& [file, replacement] : replacements) {
    // Each replacement is flushed before the journal names it, since whoever finds the journal
    // renames these files without further checks of their content.
    replacement->flush();
    journal += std::string(fileNameOf(file)) + "\r\n";
  }
  // From here on the change will be completed, by this process or by the next; before it, the old
  // files are still in force.
  if (journalled) replaceFile(folder / journalName, journal, location);
  for (const FileWrite& write : writes) {
    const std::optional<DataFile> file = dataFileNamed(write.name);
    // A data file held here is written through its locked RecordFile; another file is opened by
    // name. The writes precede the renames, as in finishJournal, so a write to a file that is also
    // replaced goes to the old one.
    if (file && data.file(*file))
      data.file(*file)->write(write.offset, write.bytes);
    else
      RecordFile(folder / write.name, location).write(write.offset, write.bytes);
  }
  // commit hands back the new file still locked, and replaced makes data.file return it from now
  // on.
  for (const auto& [file, replacement] : replacements) data.replaced(file, replacement->commit());
  if (journalled) removeFile(folder / journalName, location);
}

}  // namespace vinylorn
