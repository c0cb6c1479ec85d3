// The door's data files in the folder the tool was given.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dbtool/locked_files.h"
#include "dbtool/tool.h"
#include "platform/files.h"
#include "records/comments.h"
#include "records/data_locks.h"
#include "records/music_record.h"
#include "records/ratings.h"
#include "records/renumbering.h"
#include "records/trivia_file.h"

namespace vinylorn::dbtool {

std::filesystem::path dataPath(const Context& context, const char* name);

// A ToolError when the folder does not exist.
void requireFolder(const Context& context);

// The file for reading, nullopt when it is missing; a folder that does not
// exist is a ToolError.
std::optional<RecordFile> openForReading(const Context& context, const char* name);
// music.dat for reading; missing is a ToolError that names the folder.
RecordFile openMusicForReading(const Context& context);
// music.dat under its lock (LockedData), for changes or one state of it
// all; missing is a ToolError as above.
LockedData lockMusic(const Context& context);

// Whole records of recordSize in a file.
std::int64_t wholeRecords(const RecordFile& file, std::size_t recordSize);

MusicRecord readMusicRecord(const RecordFile& file, std::int64_t k);

// Each whole record of the file from the first, numbered from 1, read many
// at a time: a pass over the whole file costs about a read of it. The view
// is valid during the call.
using RecordVisitor = std::function<void(std::uint64_t number, std::string_view bytes)>;
void forEachRecordOf(const RecordFile& file, std::size_t recordSize, const RecordVisitor& visit);

}  // namespace vinylorn::dbtool
