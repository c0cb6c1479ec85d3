// The data-file codecs and readers on whatever a disk holds: a record
// decodes and encodes back to its own bytes, and files of any length and
// content are counted and read without reading past their end.
#include <cstdlib>
#include <string>

#include "core/failure.h"
#include "records/comments.h"
#include "records/music_record.h"
#include "records/ratings.h"
#include "testkit/temp_dir.h"

namespace {

// The bytes padded (or cut) to one record.
std::string oneRecord(std::string_view bytes, std::size_t size) {
  std::string record(bytes.substr(0, size));
  record.resize(size, ' ');
  return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const std::string music = oneRecord(bytes, vinylorn::music::recordSize);
  if (vinylorn::encodeMusicRecord(vinylorn::decodeMusicRecord(music)) != music) std::abort();
  const std::string vote = oneRecord(bytes, vinylorn::rating::recordSize);
  if (vinylorn::encodeRatingRecord(vinylorn::decodeRatingRecord(vote)) != vote) std::abort();
  const std::string comment = oneRecord(bytes, vinylorn::comments::recordSize);
  if (vinylorn::encodeCommentRecord(vinylorn::decodeCommentRecord(comment)) != comment) std::abort();

  // The same bytes as each whole data file of a node.
  static const vinylorn::testing::TempDir folder;
  folder.write(vinylorn::music::fileName, bytes);
  folder.write(vinylorn::rating::fileName, bytes);
  folder.write(vinylorn::comments::fileName, bytes);
  try {
    vinylorn::MusicFile file(folder.path());
    const std::int32_t count = file.recordCount();
    if (static_cast<std::size_t>(count) != size / vinylorn::music::recordSize) std::abort();
    for (std::int32_t k = 1; k <= count; ++k) (void)file.readRecord(k);
    if (count >= 1) {
      const vinylorn::ShownRecord shown{file.identity(), 1, file.readRecord(1)};
      (void)vinylorn::checkComment(folder.path(), shown, "JOHN DOE");
      (void)vinylorn::checkVote(folder.path(), shown, "JOHN DOE");
    }
    vinylorn::forEachCommentOn(folder.path(), 1, [](const vinylorn::CommentRecord&) {});
  } catch (const vinylorn::Failure&) {
    // A record file that cannot be read is the failure report's, not a crash.
  }
  return 0;
}
