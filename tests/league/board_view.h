// A board's database as its callers see it, as sets that do not depend on
// record numbers: every album with its votes, every comment with the album
// it is on and its author named with the author's board.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/text.h"
#include "league/data_view.h"
#include "records/comments.h"
#include "records/music_record.h"
#include "records/renumbering.h"

namespace vinylorn::testing {

struct BoardView {
  std::multiset<std::string> albums;    // texts, count, total
  std::multiset<std::string> comments;  // album texts, author @board, lines
  bool operator==(const BoardView&) const = default;
};

inline BoardView viewOf(const std::filesystem::path& folder, const league::FtnAddress& address) {
  BoardView view;
  std::vector<std::string> titles;
  const std::optional<RecordFile> music = RecordFile::openForReading(folder / music::fileName, 0);
  const std::int32_t count = music ? musicRecordCount(*music) : 0;
  for (std::int32_t k = 1; k <= count; ++k) {
    const MusicRecord record = readMusicRecord(*music, k);
    titles.push_back(trimRight(record.title) + "/" + trimRight(record.artist));
    view.albums.insert(titles.back() + " votes " + std::to_string(record.ratingCount) + " total " +
                       std::to_string(record.ratingTotal));
  }
  const std::string bytes = readWholeFile(folder / comments::fileName).value_or("");
  for (std::size_t at = 0; at + comments::recordSize <= bytes.size(); at += comments::recordSize) {
    const CommentRecord comment = decodeCommentRecord(std::string_view(bytes).substr(at, comments::recordSize));
    std::string author = trimRight(comment.authorName);
    if (author.find(" @") == std::string::npos)
      author = league::storedAuthor(
          {.kind = league::EventKind::Comment, .board = league::addressText(address), .caller = author},
          league::FtnAddress{99, 9, 9, 0});
    const std::int64_t k = *storedRecordNumber(comment.musicRecordNumber);
    view.comments.insert(titles.at(static_cast<std::size_t>(k - 1)) + " by " + author + ": " +
                         trimRight(comment.lines[0]));
  }
  return view;
}

}  // namespace vinylorn::testing
