// Events as they travel: every field comes back as it went, and a line that
// is no event is refused rather than half taken.
#include <gtest/gtest.h>

#include "league/events.h"
#include "testkit/local_changes.h"

namespace vinylorn::testing {
namespace {

using league::Event;
using league::EventKind;

TEST(EventsTest, EveryKindOfEventComesBackAsItWent) {
  MusicRecord record = listing("Caf\x82 | 100% \x01", "Art\xffist");
  record.releaseYear = -32768;
  record.songs[19] = "LAST|SONG";
  const std::string fields = league::albumFields(record);
  const Event events[] = {
      {.kind = EventKind::Album, .album = "21:1/200#7", .version = 3, .fields = fields},
      {.kind = EventKind::Removal, .album = "21:1/200#7", .board = "21:1/100"},
      {.kind = EventKind::Vote, .album = "2:5/6.7#1", .board = "21:1/300", .caller = "J\x8e RGEN", .rating = 5},
      {.kind = EventKind::Comment,
       .album = "21:1/200#7",
       .board = "21:1/300",
       .caller = "ANN",
       .lines = {"Good|one", "", "100%", "\xb0\xb1\xb2", "end"}},
  };
  for (const Event& event : events) {
    SCOPED_TRACE(league::encodeEvent(event));
    EXPECT_EQ(league::encodeEvent(event).find('\n'), std::string::npos);
    EXPECT_EQ(league::decodeEvent(league::encodeEvent(event)), event);
  }
  EXPECT_EQ(encodeMusicRecord(*league::recordOfFields(fields)), encodeMusicRecord(record));
}

TEST(EventsTest, LinesThatAreNoEventAreRefused) {
  const std::string fields = league::albumFields(listing("T", "A"));
  const std::string lines[] = {
      "",
      "X|21:1/200#1|21:1/100",
      "R|21:1/200|21:1/100",     // no serial
      "R|21:1/200#01|21:1/100",  // two spellings of one id
      "R|21:1/200#1|21:01/100",
      "R|21:1/200#1|21:1/100|more",
      "V|21:1/200#1|21:1/100|ANN|6",  // ratings are 1 to 5
      "V|21:1/200#1|21:1/100|ann|3",  // names are upper case
      "V|21:1/200#1|21:1/100||3",
      "V|21:1/200#1|21:1/100|" + std::string(31, 'A') + "|3",
      "C|21:1/200#1|21:1/100|ANN|a|b|c|d",     // four lines
      "C|21:1/200#1|21:1/100|ANN|%4|b|c|d|e",  // cut escape
      "C|21:1/200#1|21:1/100|ANN|%zz|b|c|d|e",
      "V|21:1/200#1|21:1/100|ANN|04",  // one spelling of each number and text
      "A|21:1/200#1|01|" + fields,
      "V|21:1/200#1|21:1/100|%41NN|3",
      "C|21:1/200#1|21:1/100|ANN|%7c|b|c|d|e",
      "V|21:1/200#1|21:1/100|J%-8E|3",
      "A|21:1/200#1|0|" + fields,  // versions start at 1
      "A|21:1/200#1|1|" + fields + "|",
      "A|21:1/200#1|1|" + std::string(41, 'T') + fields.substr(1),
      "A|21:1/200#1|1|T|A|99999" + fields.substr(fields.find("|Rock")),
  };
  for (const std::string& line : lines) EXPECT_FALSE(league::decodeEvent(line)) << line;
}

}  // namespace
}  // namespace vinylorn::testing
