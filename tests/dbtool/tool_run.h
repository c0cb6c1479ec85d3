// Runs vinylorn-db in the test's process on a temporary door folder.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "dbtool/tool.h"
#include "records/comments.h"
#include "records/music_record.h"
#include "records/ratings.h"
#include "testkit/temp_dir.h"
#include "tests/support/fakes.h"

namespace vinylorn::testing {

// Calls the tool's entry function inside the test, with string streams for its output and a fake
// clock, and hands back the exit status and both texts as values. The folder goes in front of the
// arguments, so a test gives only the command and its options. The other helpers build records and
// encode them in order, to be written to the folder before a run or compared with it afterwards.
struct ToolResult {
  int status = 0;
  std::string out;
  std::string err;
};

inline ToolResult runDb(const std::filesystem::path& folder, std::vector<std::string> args) {
  args.insert(args.begin(), {"--folder", folder.string()});
  std::ostringstream out, err;
  FakeClock clock;
  const int status = dbtool::runTool(args, out, err, clock);
  return {status, out.str(), err.str()};
}

// As a sysop at a terminal who types answers.
inline ToolResult runDbAnswering(const std::filesystem::path& folder, std::vector<std::string> args,
                                 const std::string& answers) {
  args.insert(args.begin(), {"--folder", folder.string()});
  std::ostringstream out, err;
  std::istringstream typed(answers);
  FakeClock clock;
  // The stream of answers is a local, so it serves this one call; runDb passes no such stream.
  const int status = dbtool::runTool(args, out, err, clock, &typed);
  return {status, out.str(), err.str()};
}

// Genre and running time are filled too, so a test that expects them blank has to clear them.
inline MusicRecord album(std::string title, std::string artist, std::int16_t year = 1970) {
  MusicRecord record;
  record.title = std::move(title);
  record.artist = std::move(artist);
  record.releaseYear = year;
  record.genre = "Rock";
  record.runningTime = "40:00";
  return record;
}

// Nothing separates the records, so each one starts where the bytes of the one before it end.
inline std::string musicBytes(const std::vector<MusicRecord>& records) {
  std::string bytes;
  for (const MusicRecord& record : records) bytes += encodeMusicRecord(record);
  return bytes;
}

inline std::string voteBytes(const std::vector<std::pair<std::string, double>>& votes) {
  std::string bytes;
  for (const auto& [name, number] : votes) bytes += encodeRatingRecord({name, number});
  return bytes;
}

inline CommentRecord comment(std::string author, double number, std::string line = "Nice one") {
  CommentRecord record;
  record.authorName = std::move(author);
  record.musicRecordNumber = number;
  record.lines[0] = std::move(line);
  return record;
}

inline std::string commentBytes(const std::vector<CommentRecord>& comments) {
  std::string bytes;
  for (const CommentRecord& record : comments) bytes += encodeCommentRecord(record);
  return bytes;
}

}  // namespace vinylorn::testing
