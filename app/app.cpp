/*
 * Opens music.dat, reads one record at a time from it and keeps both as the state that the record
 * menu works on; changes to the data files pass through one wrapper.
 */
#include "app/app.h"

#include <utility>

#include "core/failure.h"
#include "core/text.h"

namespace vinylorn {

bool isDeletionCommand(std::string_view commandLine) { return upperCase(trimLeft(commandLine)) == "DELETE"; }

App::App(Door& door, std::filesystem::path dataFolder, MonotonicClock& clock)
    : door_(door), dataFolder_(std::move(dataFolder)), clock_(clock) {}

bool App::changeData(const std::function<void()>& change) {
  try {
    change();
    return true;
  } catch (const Failure& failure) {
    // Other failures are rethrown, so false comes back only after the caller has seen the notice.
    if (failure.code != code::permissionDenied) throw;
    notice(readOnlyText);
    return false;
  }
}

ShownRecord App::shownRecord() const {
  return {musicFile_ ? musicFile_->identity() : FileIdentity{}, recordNumber_, record_};
}

void App::openRecord(std::int32_t number) {
  openMusicFile();
  turnTo(number);
}

std::int32_t App::openMusicFile() { return musicFile_.emplace(dataFolder_).recordCount(); }

// musicFile_ is used unchecked, so openMusicFile must have run first.
void App::turnTo(std::int32_t number) {
  recordNumber_ = number;
  record_ = musicFile_->readRecord(number);
}

}  // namespace vinylorn
