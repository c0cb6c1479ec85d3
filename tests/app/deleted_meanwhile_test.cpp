// The sysop deletes a record while a caller looks at another: the caller's
// vote or comment goes to the album on screen, under its new number, or,
// when that album is the one deleted, nowhere and the caller is told.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/text.h"
#include "records/comments.h"
#include "records/ratings.h"
#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

const char* const titles[] = {"Alpha", "Bravo", "Charlie", "Delta"};

// Four records, and a caller about to act on one of them.
struct Board {
  AppFixture f;
  Board() {
    std::vector<MusicRecord> records;
    for (const char* title : titles) records.push_back(musicRecord(title, "Band", 1980, "Rock"));
    f.writeRecords(records);
    f.door->caller.callerName = "Late Caller";
  }
  // The sysop's DELETE run on record k.
  void sysopDeletes(int k) {
    std::string reply = std::to_string(k) + "\n";
    std::FILE* in = fmemopen(reply.data(), reply.size(), "r");
    std::FILE* out = std::fopen("/dev/null", "w");
    ASSERT_EQ(deleteRecordMode(f.dir.path(), in, out), 0);
    std::fclose(out);
    std::fclose(in);
  }
};

struct Case {
  int shown;    // the record on the caller's screen
  int deleted;  // the record the sysop deletes meanwhile
  int stored;   // the number the entry gets; 0: the album is gone
};
const Case cases[] = {{4, 1, 3}, {2, 3, 2}, {3, 2, 2}, {2, 2, 0}, {4, 4, 0}};

TEST(DeletedMeanwhile, AVoteGoesToTheAlbumOnScreenOrNowhere) {
  for (const Case& c : cases) {
    SCOPED_TRACE("shown " + std::to_string(c.shown) + ", deleted " + std::to_string(c.deleted));
    Board run;
    run.f.openRecord(c.shown);
    run.sysopDeletes(c.deleted);
    run.f.port->type("4\r");
    run.f.app.rateRecord();
    const std::string sent = run.f.port->take();
    const std::string votes = run.f.dir.read(rating::fileName);
    if (c.stored == 0) {
      EXPECT_NE(sent.find("This Album has been Changed or Removed."), std::string::npos);
      EXPECT_EQ(sent.find("Pick a number"), std::string::npos);
      EXPECT_EQ(votes, "");
      continue;
    }
    ASSERT_EQ(votes.size(), rating::recordSize);
    EXPECT_EQ(decodeRatingRecord(votes).musicRecordNumber, c.stored);
    const MusicRecord rated = run.f.storedRecord(c.stored);
    EXPECT_EQ(trimRight(rated.title), titles[c.shown - 1]);
    EXPECT_EQ(rated.ratingTotal, 4);
  }
}

TEST(DeletedMeanwhile, ACommentGoesToTheAlbumOnScreenOrNowhere) {
  for (const Case& c : cases) {
    SCOPED_TRACE("shown " + std::to_string(c.shown) + ", deleted " + std::to_string(c.deleted));
    Board run;
    run.f.openRecord(c.shown);
    run.f.port->type("Still here?\r\rs");
    run.sysopDeletes(c.deleted);
    EXPECT_TRUE(run.f.app.enterComment());
    const std::string stored = run.f.dir.read(comments::fileName);
    if (c.stored == 0) {
      EXPECT_NE(run.f.port->take().find("This Album has been Changed or Removed."), std::string::npos);
      EXPECT_EQ(stored, "");
      continue;
    }
    ASSERT_EQ(stored.size(), comments::recordSize);
    EXPECT_EQ(decodeCommentRecord(stored).musicRecordNumber, c.stored);
  }
}

}  // namespace
}  // namespace vinylorn::testing
