// The sysop's DELETE run: one record leaves music.dat on the local terminal,
// and the votes and comments of the records behind it move down with them.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "core/cp437.h"
#include "core/failure.h"
#include "core/numbers.h"
#include "core/pc_colours.h"
#include "core/text.h"
#include "door/exit_status.h"
#include "platform/files.h"
#include "records/data_locks.h"
#include "records/renumbering.h"

namespace vinylorn {

namespace {

constexpr int deletionLocation = 200;

// Plain lines on the sysop's terminal, coloured and in UTF-8 when it is one;
// bare CP437 text without escapes when the output is a file or a pipe.
class LocalText {
 public:
  explicit LocalText(std::FILE* output) : output_(output), terminal_(isatty(fileno(output)) == 1) {}
  ~LocalText() {
    if (terminal_) write("\x1b[0m");
    std::fflush(output_);
  }
  LocalText(const LocalText&) = delete;
  LocalText& operator=(const LocalText&) = delete;

  void clear() {
    if (terminal_) write("\x1b[0m\x1b[2J\x1b[H");
  }
  void print(std::string_view text, int colour) {
    if (terminal_) {
      write("\x1b[0;" + std::string(colour > 7 ? "1;" : "") + "3" + std::to_string(ansiColourOfPc(colour)) + "m");
      // Line ends stay line ends; every other byte shows as its PC glyph.
      for (char c : text) write(c == '\n' ? std::string_view("\n") : cp437::glyphUtf8(static_cast<unsigned char>(c)));
    } else {
      write(text);
    }
    std::fflush(output_);
  }

 private:
  void write(std::string_view text) { std::fwrite(text.data(), 1, text.size(), output_); }

  std::FILE* output_;
  bool terminal_;
};

// One line from the sysop, without its line end; empty at the end of input.
std::string readLine(std::FILE* input) {
  std::string line;
  for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input)) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

int runDeletion(const std::filesystem::path& folder, std::FILE* input, LocalText& out) {
  if (const std::optional<std::string> warning = unsafeFolderWarning(folder.empty() ? "." : folder))
    std::fprintf(stderr, "vinylorn: warning: %s\n", warning->c_str());
  out.clear();
  const std::int32_t n = MusicFile(folder).recordCount();
  out.print("There are Currently " + numberText(n) + " Music Records.\n\n\n", 15);
  out.print("Enter Record Number to Delete [Enter  Q  to Abort and Quit]: ", 13);
  const std::string reply = readLine(input);
  if (upperCase(reply) == "Q") return exitOrderly;

  // 32 bits, as in the viewer: every record of a large database can be deleted.
  const std::int32_t k = roundHalfEvenChecked32(readNumber(reply)).value_or(0);
  if (k < 1 || k > n) {
    out.print("No Such Record!.\n", 13);
    return exitOrderly;
  }
  const std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : folder;
  if (!deleteRecord(base, k, deletionLocation)) {
    // Another deletion took the last records meanwhile.
    out.print("No Such Record!.\n", 13);
    return exitOrderly;
  }
  out.print("\n", 15);
  out.print(numberText(k) + " Has Been Deleted.\n", 12);
  return exitOrderly;
}

}  // namespace

int deleteRecordMode(const std::filesystem::path& dataFolder, std::FILE* input, std::FILE* output) {
  LocalText out(output);
  try {
    return runDeletion(dataFolder, input, out);
  } catch (const Failure& failure) {
    out.print("\n", 7);
    std::fprintf(stderr, "vinylorn: %s (%s)\n", std::string(failureName(failure.code)).c_str(), failure.detail.c_str());
    return exitFailure;
  }
}

}  // namespace vinylorn
