// A drop file in a temporary board folder, read and written back the way the
// door does it: the configured path is upper case, the file on disk may not be.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"
#include "dropfiles/drop_file.h"
#include "platform/environment.h"
#include "tests/support/temp_dir.h"

namespace vinylorn::testing {

// The bytes of a file under tests/dropfiles/fixtures/.
inline std::string fixture(std::string_view relative) {
  std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / relative;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string joinLines(std::initializer_list<std::string_view> lines, std::string_view end = "\r\n") {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += end;
  }
  return text;
}

// The same text with bare LF line ends.
inline std::string withBareLineFeeds(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

struct DropFileRun {
  TempDir dir;
  MapEnvironment environment;
  CallerRecord caller;
  ClockReading now{1995, 3, 14, 10, 25, 0};
  std::vector<std::string> configuration;

  DropFileContext context() const { return {environment, now, configuration}; }

  void place(std::string_view name, std::string_view content) const { dir.write(name, content); }

  // Reads the drop file named name, configured in upper case.
  void read(std::string_view name) {
    caller.dropFilePath = upperCase((dir / name).string());
    ReadDropFile(caller, context());
  }

  void write() { WriteDropFile(caller, context()); }

  std::string contentOf(std::string_view name) const { return dir.read(name); }
};

}  // namespace vinylorn::testing
