/*
 * Checks how colourRuns cuts a comment into coloured runs, and that the joined runs read the same
 * as the plain copy made by the door's own transform.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/colour_codes.h"
#include "publish/comment_colours.h"

namespace vinylorn::publish {
namespace {

struct ColourCase {
  const char* text;
  std::vector<ColourRun> runs;
};

TEST(CommentColours, StretchesBetweenMarkersTakeTheirColours) {
  // Colour 15 applies outside markers. "^" gives 12, or 4 with "*" before it, and "%" before a
  // marker makes the run blink; in "50% off" no marker follows, so the sign stays as text. An
  // opening marker without a partner is also shown as typed.
  const ColourCase cases[] = {
      {"plain", {{"plain", 15, false}}},
      {"a ~blue~ word", {{"a ", 15, false}, {"blue", 9, false}, {" word", 15, false}}},
      {"*^dark^ red", {{"dark", 4, false}, {" red", 15, false}}},
      {"%{blink{", {{"blink", 14, true}}},
      {"*%@both@", {{"both", 3, true}}},
      {"~a^b^c~d", {{"a", 9, false}, {"b", 12, false}, {"c", 15, false}, {"d", 15, false}}},
      {"50% off ~ once", {{"50% off ~ once", 15, false}}},
  };
  for (const ColourCase& c : cases) EXPECT_EQ(colourRuns(c.text, 15), c.runs) << c.text;
}

// The shown text is exactly what the door's colour-code transform leaves a
// plain caller, for any mix of markers and signs.
TEST(CommentColours, ShowTheSameTextAsTheDoor) {
  const char* texts[] = {"~x~ `y` @z@ ^w^ |v| {u} }t}",
                         "*%~a~ %*`b` *@c@ %^d^",
                         "~open ^never~ closed",
                         "{{}}~~",
                         "a*~b~c%",
                         "%%**~~^^",
                         "~a`b~c`d"};
  for (const char* text : texts) {
    std::string shown;
    // Colours are dropped here, so only lost, added or reordered text can fail the comparison.
    for (const ColourRun& run : colourRuns(text, 15)) shown += run.text;
    const ColourCopies door = transformColourCodes(baseCopies(text, 15, 0, false, true), 15, 0, false, true);
    EXPECT_EQ(shown, door.plain) << text;
  }
}

}  // namespace
}  // namespace vinylorn::publish
