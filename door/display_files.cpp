#include <algorithm>
#include <optional>

#include "core/failure.h"
#include "core/text.h"
#include "door/door.h"
#include "door/screen_layout.h"
#include "platform/files.h"

namespace vinylorn {

namespace {

constexpr int displayFileLocation = 80;
// The screen goes to the caller and the mirror a chunk at a time, with one
// look for a stop key of either side before each. A chunk is the port's
// block (localChunk without a caller), so it goes from the file's block to
// the line uncopied, and a serial line's small block keeps a stop key quick.
constexpr std::size_t localChunk = 64 * 1024;
// The file is read a block of four chunks at a time: a quarter of the
// system calls of a read per chunk, and the block, in memory whatever the
// file's size, still fits the processor's cache, where the escaping scan,
// the send and the mirror go over each chunk of it in turn. A stop key is
// still looked for before every chunk.
constexpr std::size_t blockSize = 4 * localChunk;

// Widens the local text window for as long as it lives.
class WideWindow {
 public:
  explicit WideWindow(LocalScreen& screen) : screen_(screen), top_(screen.windowTop()), bottom_(screen.windowBottom()) {
    screen_.setWindow(1, layout::lastStatusRow);
  }
  ~WideWindow() { screen_.setWindow(top_, bottom_); }
  WideWindow(const WideWindow&) = delete;
  WideWindow& operator=(const WideWindow&) = delete;

 private:
  LocalScreen& screen_;
  int top_;
  int bottom_;
};

// The caller's keys that stop a screen file.
bool stopsScreen(int key) { return key == 'q' || key == 'Q' || key == 'x' || key == 'X' || key == ' '; }

}  // namespace

// A screen's bytes: kept from an earlier showing, or read from its file a
// block at a time.
class ScreenFile {
 public:
  explicit ScreenFile(std::string_view kept) : length_(kept.size()), kept_(kept) {}
  // length: the file's size when it was looked at.
  ScreenFile(RecordFile file, std::uint64_t length) : file_(std::move(file)), length_(length) {}

  std::uint64_t length() const { return length_; }

  // size bytes from offset (counted from 0); a short file is a read past the end.
  std::string_view chunk(std::uint64_t offset, std::size_t size) {
    if (!file_) return kept_.substr(static_cast<std::size_t>(offset), size);
    if (offset < blockStart_ || offset + size > blockStart_ + block_.size()) {
      blockStart_ = offset;
      file_->readInto(
          offset,
          static_cast<std::size_t>(std::max<std::uint64_t>(size, std::min<std::uint64_t>(blockSize, length_ - offset))),
          block_);
      if (block_.size() < size) throw Failure(code::inputPastEnd, displayFileLocation, file_->path().string());
    }
    return std::string_view(block_).substr(static_cast<std::size_t>(offset - blockStart_), size);
  }

  // The whole file when one read brought all of it, to keep for the next showing.
  std::optional<std::string> readWhole() {
    if (!file_ || blockStart_ != 0 || block_.size() != length_) return std::nullopt;
    return std::move(block_);
  }

 private:
  std::optional<RecordFile> file_;
  std::uint64_t length_ = 0;
  std::string_view kept_;
  std::string block_;
  std::uint64_t blockStart_ = 0;
};

// A screen already kept costs one look at its file; another is read once
// and kept when it is small.
void Door::DisplayFile(std::string_view fileName) {
  const std::filesystem::path named = folder() / trim(fileName);
  std::optional<FileStamp> stamp = regularFileStamp(named);
  if (stamp) {
    if (const std::optional<std::string_view> kept = screens_.find(named, *stamp)) {
      ScreenFile screen(*kept);
      showScreen(screen);
      return;
    }
  }
  const std::filesystem::path path = stamp ? named : findIgnoringCase(named);
  if (path != named) stamp = regularFileStamp(path);
  std::optional<RecordFile> file = stamp ? RecordFile::openForReading(path, displayFileLocation) : std::nullopt;
  if (!file) {
    NewLines(1);
    PrintText("File not found!", {.foreground = 12, .beep = true, .newLine = true, .centre = true});
    pauseSeconds(2, false);
    return;
  }
  ScreenFile screen(std::move(*file), stamp->size);
  showScreen(screen);
  if (std::optional<std::string> whole = screen.readWhole(); whole && path == named) {
    screens_.keep(named, *stamp, std::move(*whole));
  }
}

void Door::showScreen(ScreenFile& file) {
  {
    WideWindow window(screen());
    // Read positions count from 1; the last chunk leaves out the file's final
    // byte, the end-of-file mark of screens made on DOS.
    std::uint64_t position = 1;
    const std::size_t chunkSize = !caller.localMode && line_.port()
                                      ? std::clamp<std::size_t>(line_.port()->outputBlock(), 1, blockSize)
                                      : localChunk;
    for (;;) {
      if (position - 1 >= file.length()) break;
      if (!caller.localMode && line_.port() && stopsScreen(line_.readKey())) break;
      const std::string sysopKey = sysop_.readKey();
      // Any key of the sysop's stops it; in a local run the keyboard types
      // for the caller, whose typed keys stop it only as a caller's do (an
      // Enter typed after a one-key reply must not cut the next screen off).
      if (!sysopKey.empty() && (!caller.localMode || sysopKey[0] == '\0' || stopsScreen(sysopKey[0]))) break;

      const bool last = position + chunkSize > file.length();
      const std::size_t size = last ? static_cast<std::size_t>(file.length() - position) : chunkSize;
      const std::string_view chunk = file.chunk(position - 1, size);
      // The caller's bytes first: the line carries them while the mirror
      // draws. What the port holds back of the last chunk goes out with the
      // prompt after it, in the redraw's one write.
      line_.send(chunk);
      writeLocal(chunk);
      output_.setCallerAtBottom(false);
      output_.setCallerWrapped(false);
      if (last) break;
      position += chunkSize;
    }
  }
  // A screen that clears or scrolls the widened window takes the status rows
  // with it; the sysop should not wait for the half-minute refresh.
  if (caller.localDisplay) sysop_.DrawStatusLine();
}

void Door::PressEnter() {
  if (output_.cursorRow() == layout::callerRows) NewLines(1);
  const int row = output_.cursorRow();
  const int column = output_.cursorColumn();
  if (caller.ansiMode) {
    ClearToLineEnd(layout::callerRows, 1, 0);
    PrintText(" Press (%}ENTER}) to Continue ",
              {.foreground = 12, .row = layout::callerRows, .column = 1, .centre = true, .colourCodes = true});
  } else {
    if (output_.cursorRow() < layout::callerRows) NewLines(1);
    PrintText(std::string(27, ' ') + " Press (ENTER) to Continue ", {.foreground = 15});
  }
  input_.keepOpen();
  LineInput({.maximumLength = layout::columns, .echoForeground = 11, .promptForeground = 11});
  if (caller.ansiMode) {
    ClearToLineEnd(layout::callerRows, 1, 0);
    output_.placeCursor(row, column);
  }
}

}  // namespace vinylorn
