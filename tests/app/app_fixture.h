// An App on the door fixture, with the door's folder as its data folder, and
// small helpers to build music.dat and to read what the caller was shown.
#pragma once

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "app/app.h"
#include "core/text.h"
#include "tests/records/record_fixture.h"
#include "tests/support/door_fixture.h"

namespace vinylorn::testing {

struct AppFixture : DoorFixture {
  // Every look at the monotonic clock a tenth of a second after the last,
  // as in a slow door: everything paced by it is shown.
  explicit AppFixture(bool ansi = true) : DoorFixture(ansi), app(*door, dir.path(), monotonicClock) {
    monotonicClock.perReading = std::chrono::milliseconds(100);
  }

  void writeRecords(const std::vector<MusicRecord>& records) {
    std::string bytes;
    for (const MusicRecord& record : records) bytes += encodeMusicRecord(record);
    dir.write(music::fileName, bytes);
  }
  MusicRecord storedRecord(std::int32_t k) { return MusicFile(dir.path()).readRecord(k); }

  // The record menu's preconditions: music.dat open, record k current.
  void openRecord(std::int32_t k) { app.openRecord(k); }

  // The rating stars the local screen shows beside a record (row 8 of either page).
  std::string shownStars() { return trimRight(door->screen().rowText(8).substr(38, 5)); }

  // Types each key only once the door waits for input: a screen file on
  // its way to the caller takes a key that was typed ahead.
  void typeWhenWaiting(std::vector<std::string> keys) {
    clock.onAdvance = [this, keys = std::move(keys), next = std::size_t{0}]() mutable {
      if (port->input.empty() && next < keys.size()) port->type(keys[next++]);
    };
  }

  App app;
};

// The record numbers an ANSI caller was shown, in order (each page shows its number once).
inline std::vector<int> shownNumbers(const std::string& sent) {
  static const std::regex number("\x1b\\[4;8f\x1b\\[0;30;41m *(-?[0-9]+)\x1b\\[0m");
  std::vector<int> numbers;
  for (std::sregex_iterator it(sent.begin(), sent.end(), number), end; it != end; ++it)
    numbers.push_back(std::stoi((*it)[1]));
  return numbers;
}

inline int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace vinylorn::testing
