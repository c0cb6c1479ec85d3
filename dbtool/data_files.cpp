/*
 * Opens the door's data files for the tool's commands and walks their fixed-size records. The
 * opening helpers check the folder first, then the file, and turn what is missing into a ToolError
 * or an empty optional. Reading goes through a read-only RecordFile, while changes to music.dat
 * start from the LockedData that lockMusic returns. Record numbers start at 1, and a partial
 * record at the end of a file is neither counted nor visited.
 */
#include "dbtool/data_files.h"

#include <algorithm>

namespace vinylorn::dbtool {

std::filesystem::path dataPath(const Context& context, const char* name) { return context.folder / name; }

void requireFolder(const Context& context) {
  std::error_code error;
  // With an error_code, a folder that cannot be examined yields false instead of a filesystem
  // exception, so it ends in this ToolError too.
  if (!std::filesystem::is_directory(context.folder, error)) throw ToolError("no folder " + context.folder.string());
}

std::optional<RecordFile> openForReading(const Context& context, const char* name) {
  std::error_code error;
  if (!std::filesystem::is_directory(context.folder, error))
    throw ToolError("no folder " + context.folder.string() + " (--folder names the door's folder)");
  const std::filesystem::path path = dataPath(context, name);
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  // Comes before the open, so that the handle is on the file as this call leaves it.
  settleRenumbering(context.folder, toolFileLocation);
  return RecordFile(path, 0, RecordFile::Mode::ReadOnly);
}

RecordFile openMusicForReading(const Context& context) {
  std::optional<RecordFile> file = openForReading(context, music::fileName);
  if (!file) throw ToolError("no music.dat in " + context.folder.string() + " (--folder names the door's folder)");
  return std::move(*file);
}

LockedData lockMusic(const Context& context) {
  requireFolder(context);
  LockedData data(context.folder, {{DataFile::Music, IfMissing::Skip}}, toolFileLocation);
  if (!data.file(DataFile::Music))
    throw ToolError("no music.dat in " + context.folder.string() + " (--folder names the door's folder)");
  return data;
}

std::int64_t wholeRecords(const RecordFile& file, std::size_t recordSize) {
  // The division drops a partial tail: 1050 bytes at 100 a record are 10 records.
  return static_cast<std::int64_t>(file.length() / recordSize);
}

MusicRecord readMusicRecord(const RecordFile& file, std::int64_t k) {
  const std::string bytes = file.read(static_cast<std::uint64_t>(k - 1) * music::recordSize, music::recordSize);
  if (bytes.size() < music::recordSize) throw ToolError("music.dat ended inside record " + std::to_string(k));
  return decodeMusicRecord(bytes);
}

void forEachRecordOf(const RecordFile& file, std::size_t recordSize, const RecordVisitor& visit) {
  constexpr std::size_t blockBytes = 256 * 1024;
  const std::size_t perBlock = std::max<std::size_t>(1, blockBytes / recordSize);
  const std::uint64_t count = file.length() / recordSize;
  std::string block;
  for (std::uint64_t first = 0; first < count; first += perBlock) {
    // With records of 1000 bytes perBlock is 262, so 600 records are read as 262, 262 and 76.
    const std::size_t records = static_cast<std::size_t>(std::min<std::uint64_t>(perBlock, count - first));
    file.readInto(first * recordSize, records * recordSize, block);
    // Another process may have cut the file since it was measured.
    const std::size_t whole = block.size() / recordSize;
    for (std::size_t i = 0; i < whole; ++i)
      visit(first + i + 1, std::string_view(block).substr(i * recordSize, recordSize));
    if (whole < records) return;
  }
}

}  // namespace vinylorn::dbtool
