/*
 * Rates records through the application and reads the vote and record files back, so the checks
 * cover what reached the disk as well as what the caller was sent. rate() runs one whole rating;
 * tests that need a lost line or another node's vote in between take the steps themselves. Votes
 * stay in the fixture's folder for the length of a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/failure.h"
#include "core/little_endian.h"
#include "records/ratings.h"
#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

struct RatingTest : ::testing::Test {
  AppFixture f;
  RatingTest() { f.writeRecords({musicRecord("First", "A", 1990, "Rock"), musicRecord("Second", "B", 1991, "Pop")}); }
  // Rates record k as callerName with the reply keys; returns what the caller was sent.
  std::string rate(std::int32_t k, const std::string& callerName, const std::string& keys) {
    f.door->caller.callerName = callerName;
    f.openRecord(k);
    f.port->type(keys);
    f.app.rateRecord();
    return f.port->take();
  }
};

TEST_F(RatingTest, TheVoteIsStoredAndTheRatingAddedToTheRecord) {
  const std::string sent = rate(2, "John Doe", "4");
  EXPECT_NE(sent.find("Pick a number from 1 - 5 to Rate this Album"), std::string::npos);
  EXPECT_NE(sent.find("  <-:------------:--------------:-------------:---------------:--->"), std::string::npos);
  EXPECT_NE(sent.find("Enter Rating : "), std::string::npos);

  const std::string votes = f.dir.read(rating::fileName);
  // One vote takes 38 bytes: the name in capitals, filled with blanks to 30, then the record
  // number as an eight-byte little-endian double.
  ASSERT_EQ(votes.size(), 38u);
  EXPECT_EQ(votes.substr(0, 30), "JOHN DOE" + std::string(22, ' '));
  EXPECT_EQ(le::getDouble(votes, 30), 2.0);
  EXPECT_EQ(f.storedRecord(2).ratingCount, 1);
  EXPECT_EQ(f.storedRecord(2).ratingTotal, 4);
  EXPECT_EQ(f.app.record().ratingTotal, 4);
  EXPECT_EQ(f.storedRecord(1).ratingCount, 0);
  EXPECT_TRUE(f.app.inRecordMenu());
}

TEST_F(RatingTest, RepliesAreHeldToOneToFive) {
  const struct {
    const char* reply;
    int rating;
  } cases[] = {{"0", 1}, {"x", 1}, {"\r", 1}, {"-", 1}, {"9", 5}, {"6", 5}, {"3", 3}, {"1", 1}, {"5", 5}};
  double total = 0;
  // A name counts once per record, so each reply needs a new voter. The number doubles as the
  // expected count.
  int voter = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    rate(1, "Voter " + std::to_string(++voter), c.reply);
    total += c.rating;
    EXPECT_EQ(f.storedRecord(1).ratingTotal, total);
    EXPECT_EQ(f.storedRecord(1).ratingCount, voter);
  }
  // Longer texts go straight to the conversion. Halves round to the even number (2.5 gives 2, 3.5
  // gives 4), and results outside 1 to 5 move to the nearer end: 1e9 gives 5, -1 gives 1.
  const struct {
    const char* reply;
    int rating;
  } texts[] = {{"2.5", 2}, {"3.5", 4}, {"4.6", 5}, {"1e9", 5}, {"-1", 1}, {"&H3", 3}, {"", 1}};
  for (const auto& t : texts) EXPECT_EQ(ratingForReply(t.reply), t.rating) << t.reply;
}

TEST_F(RatingTest, ASecondVoteIsRefusedWhateverTheLetterCaseAndChangesNothing) {
  rate(1, "JOHN DOE", "4");
  const std::string votes = f.dir.read(rating::fileName);
  const std::string music = f.dir.read(music::fileName);
  // The trailing blank vanishes among the fill blanks of the stored name. Enter is no rating here,
  // since the refusal comes before the prompt.
  const std::string sent = rate(1, "john doe ", "\r");
  EXPECT_NE(sent.find("You've Already Rated this Album."), std::string::npos);
  EXPECT_EQ(sent.find("Pick a number"), std::string::npos);
  EXPECT_EQ(f.dir.read(rating::fileName), votes);
  EXPECT_EQ(f.dir.read(music::fileName), music);

  // Another record, another caller: both count.
  rate(2, "john doe", "3");
  rate(1, "Jane Roe", "5");
  EXPECT_EQ(f.dir.read(rating::fileName).size(), 3 * 38u);
  EXPECT_EQ(f.storedRecord(1).ratingTotal, 9);
  EXPECT_EQ(f.storedRecord(2).ratingTotal, 3);
}

TEST_F(RatingTest, NamesAreCutToThirtyCharactersAndKnownByThem) {
  const std::string longName = "Bartholomew Fitzgerald-Winthrop the Third";
  rate(1, longName, "4");
  EXPECT_EQ(f.dir.read(rating::fileName).substr(0, 30), "BARTHOLOMEW FITZGERALD-WINTHRO");
  // The two names differ only after the thirtieth character, so this caller counts as the first
  // one.
  const std::string sent = rate(1, "BARTHOLOMEW FITZGERALD-WINTHROP JUNIOR", "\r");
  EXPECT_NE(sent.find("You've Already Rated this Album."), std::string::npos);
  EXPECT_EQ(f.storedRecord(1).ratingCount, 1);
}

TEST_F(RatingTest, StarsFollowTheAverage) {
  const struct {
    const char* first;
    const char* second;
    int stars;
  } cases[] = {{"4", "5", 4}, {"5", "5", 5}, {"2", "3", 2}, {"3", "4", 4}};
  for (const auto& c : cases) {
    // New files for each case let the totals start at zero. The averages 4.5 and 2.5 round down to
    // 4 and 2, while 3.5 rounds up to 4.
    AppFixture fresh;
    fresh.writeRecords({musicRecord("Only", "A", 1990, "Rock")});
    int voter = 0;
    for (const char* reply : {c.first, c.second}) {
      fresh.door->caller.callerName = "Caller " + std::to_string(++voter);
      fresh.openRecord(1);
      fresh.port->type(reply);
      fresh.app.rateRecord();
    }
    fresh.openRecord(1);
    fresh.port->type("x");
    fresh.app.showRecord();
    EXPECT_EQ(fresh.shownStars(), std::string(static_cast<std::size_t>(c.stars), '*')) << c.first << " " << c.second;
  }
}

TEST_F(RatingTest, ACallerWhoHangsUpAtTheRatingPromptLeavesNoVote) {
  f.door->caller.callerName = "Gone Caller";
  f.door->caller.dropFilePath = (f.dir / "DOOR.SYS").string();
  f.openRecord(1);
  // No key is queued, so the prompt has to wait, and the line drops as soon as the clock advances.
  f.clock.onAdvance = [&] { f.port->lost = true; };
  EXPECT_THROW(f.app.rateRecord(), ProgramEnd);
  EXPECT_EQ(f.dir.read(rating::fileName), "");
  EXPECT_EQ(f.storedRecord(1).ratingCount, 0);
  // The caller can rate the album on the next call.
  f.port->lost = false;
  // Left in place, the hook would drop the line again during the second call.
  f.clock.onAdvance = nullptr;
  EXPECT_NE(rate(1, "Gone Caller", "5").find("Enter Rating : "), std::string::npos);
  EXPECT_EQ(f.storedRecord(1).ratingTotal, 5);
}

TEST_F(RatingTest, TheRatingAddsToTheTotalsInTheFileNotToTheCopyOnScreen) {
  f.openRecord(1);
  // Another node rates record 1 while this caller looks at it.
  MusicFile other(f.dir.path());
  // The application still holds the record from before this vote. Adding 3 to that copy would
  // store a count of 1 and a total of 3; adding to the file gives 2 and 8.
  storeVote(f.dir.path(), {other.identity(), 1, other.readRecord(1)}, "Other Node", 5);
  f.door->caller.callerName = "Late Caller";
  f.port->type("3");
  f.app.rateRecord();
  EXPECT_EQ(f.storedRecord(1).ratingCount, 2);
  EXPECT_EQ(f.storedRecord(1).ratingTotal, 8);
  EXPECT_EQ(f.app.record().ratingTotal, 8);
}

}  // namespace
}  // namespace vinylorn::testing
