#include "records/trivia_file.h"

#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "platform/files.h"

namespace vinylorn {
namespace {

constexpr int triviaLocation = 190;

// The whole file as a new one, which stays locked for the caller.
LockedFile writeHighScore(const std::filesystem::path& path, const HighScore& high) {
  Replacement replacement(path, triviaLocation);
  replacement.append(high.name + "\r\n" + high.score + "\r\n");
  return replacement.commit();
}

// The high score in the file held locked; a file without both lines (new,
// cut or emptied) is first written as "No One" and "0".
HighScore readHighScore(LockedFile& held) {
  const std::vector<std::string> lines = splitLines(held.file.read(0, static_cast<std::size_t>(held.file.length())));
  if (lines.size() >= 2) return {lines[0], lines[1]};
  HighScore initial{"No One", "0"};
  held = writeHighScore(held.file.path(), initial);
  return initial;
}

LockedFile lockHighScore(const std::filesystem::path& path) {
  RecordFile file(path, triviaLocation);
  FileLock lock = file.lock();
  return {std::move(file), std::move(lock)};
}

}  // namespace

HighScore currentHighScore(const std::filesystem::path& path) {
  LockedFile held = lockHighScore(path);
  return readHighScore(held);
}

bool storeIfBeaten(const std::filesystem::path& path, std::int16_t score, std::string_view callerName) {
  LockedFile held = lockHighScore(path);
  if (score < readNumber(readHighScore(held).score)) return false;
  // A disk that fills part way leaves the old high score whole.
  held = writeHighScore(path, {std::string(callerName), numberText(score)});
  return true;
}

}  // namespace vinylorn
