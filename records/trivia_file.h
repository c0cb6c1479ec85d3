// "trivia.dat": the single high score of the trivia game, two lines ended
// by CR LF: the high scorer's name and the score as text (" 3").
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vinylorn {

namespace trivia {
inline constexpr const char* fileName = "trivia.dat";
}  // namespace trivia

struct HighScore {
  std::string name;
  std::string score;  // as read
};

// The high score in the file at path, under its lock; a file without both
// lines (new, cut or emptied) is first written as "No One" and "0".
HighScore currentHighScore(const std::filesystem::path& path);

// The score to beat is the one in the file now, not one shown earlier:
// another node may have set a new high score meanwhile. A score that reaches
// it is written with callerName; false when it falls short.
bool storeIfBeaten(const std::filesystem::path& path, std::int16_t score, std::string_view callerName);

}  // namespace vinylorn
