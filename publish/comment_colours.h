// The colour codes a caller may type into a comment, read as the door shows
// them: a stretch between two equal markers (~ ` @ ^ | { }) in that
// marker's colour, darkened by a "*" or blinking with a "%" just before the
// opening marker, and the comment's own colour again after the closing one.
// The markers and signs themselves are not shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vinylorn::publish {

// A stretch of shown text in one PC colour (0..15).
struct ColourRun {
  std::string text;  // CP437
  int colour = 15;
  bool blinks = false;
  bool operator==(const ColourRun&) const = default;
};

// text (CP437) as the runs a caller sees, in order, with base as the colour
// outside every stretch; empty runs are left out.
std::vector<ColourRun> colourRuns(std::string_view text, int base);

}  // namespace vinylorn::publish
