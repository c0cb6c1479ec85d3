// A drop file in a temporary board folder, read and written back the way the
// door does it: the configured path is upper case, the file on disk may not be.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/failure.h"
#include "core/text.h"
#include "dropfiles/drop_file.h"
#include "platform/environment.h"
#include "testkit/temp_dir.h"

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

// lineCount lines: the changed ones as given, the others from base (empty
// past its end).
inline std::string dropFileText(const std::vector<std::string>& base, const std::map<int, std::string>& changes,
                                int lineCount) {
  std::string text;
  for (int line = 1; line <= lineCount; ++line) {
    auto it = changes.find(line);
    if (it != changes.end())
      text += it->second;
    else if (line <= static_cast<int>(base.size()))
      text += base[static_cast<std::size_t>(line - 1)];
    text += "\r\n";
  }
  return text;
}

// One edge of a format: a file made from the format's base lines, what the
// reader makes of it (the check may also change the record, as the call
// would), and the lines written back.
struct EdgeCase {
  const char* name;
  std::map<int, std::string> changes;
  int lineCount;
  std::function<void(CallerRecord&)> check;
  std::size_t writtenLineCount;
  std::map<int, std::string> written;
};

inline void PrintTo(const EdgeCase& edge, std::ostream* out) { *out << edge.name; }

inline void runEdgeCase(const EdgeCase& edge, std::string_view fileName, const std::vector<std::string>& base,
                        const std::map<std::string, std::string>& filesBeside = {}) {
  SCOPED_TRACE(edge.name);
  DropFileRun run;
  for (const auto& [name, content] : filesBeside) run.place(name, content);
  run.place(fileName, dropFileText(base, edge.changes, edge.lineCount));
  run.read(fileName);
  edge.check(run.caller);

  run.write();
  std::string content = run.contentOf(fileName);
  std::vector<std::string> lines = splitLines(content);
  ASSERT_EQ(lines.size(), edge.writtenLineCount);
  EXPECT_TRUE(endsWith(content, "\r\n"));
  for (const auto& [line, text] : edge.written)
    EXPECT_EQ(lines.at(static_cast<std::size_t>(line - 1)), text) << "line " << line;
}

// The failure a read throws, or none.
inline std::optional<Failure> readFailure(std::string_view fileName, std::string_view content) {
  DropFileRun run;
  run.place(fileName, content);
  try {
    run.read(fileName);
  } catch (const Failure& failure) {
    return failure;
  }
  return std::nullopt;
}

}  // namespace vinylorn::testing
