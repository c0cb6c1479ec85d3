// A temporary folder of a test's or a benchmark's own, removed with
// everything in it at the end, and the one way their fixtures write a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vinylorn::testing {

// Writes the bytes as the whole file; a file that cannot be written is an
// exception, so a fixture never goes on with half its files.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  void write(std::string_view name, std::string_view content) const { writeFile(path_ / name, content); }
  // The file's bytes, empty for a file that is not there.
  std::string read(std::string_view name) const;
  bool exists(std::string_view name) const { return std::filesystem::exists(path_ / name); }

 private:
  std::filesystem::path path_;
};

}  // namespace vinylorn::testing
