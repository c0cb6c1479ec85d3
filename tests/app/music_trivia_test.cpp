/*
 * Plays the trivia game with prepared keys and checks the hints, the score messages and the high
 * score file. The database holds one record with the same title in five song slots, so the
 * question is known in advance: the song is DANCING QUEEN and the answer Abba. Keys are queued
 * before the game starts or typed from the clock's hook while it waits. Most checks strip the
 * escape sequences first, since colour changes and cursor moves split the visible text.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/app/app_fixture.h"

namespace vinylorn::testing {
namespace {

std::string withoutEscapes(const std::string& text) {
  // Matches ESC, a bracket, digits and semicolons, and a closing letter, which covers the colour
  // and cursor sequences. It is static so that the pattern is built once.
  static const std::regex sequence("\x1b\\[[0-9;]*[A-Za-z]");
  return std::regex_replace(text, sequence, "");
}

// The hint lines shown, in order, as plain text.
std::vector<std::string> hints(const std::string& sent) {
  const std::string plain = withoutEscapes(sent);
  std::vector<std::string> found;
  for (std::size_t at = plain.find("HINT   : "); at != std::string::npos; at = plain.find("HINT   : ", at + 1))
    found.push_back(plain.substr(at + 9, plain.find_first_of("\r\n", at) - at - 9));
  return found;
}

struct TriviaTest : ::testing::Test {
  AppFixture f;
  TriviaTest() {
    MusicRecord record = musicRecord("Arrival", "Abba", 1976, "Pop");
    for (int j = 0; j < 5; ++j) record.songs[j] = "DANCING QUEEN";
    f.writeRecords({record});
  }
  std::string play(const std::string& keys) {
    // All keys are queued at once, so they must answer the prompts in exact order and bring the
    // game to its end. Taking the output also empties it for the next game.
    f.port->type(keys);
    f.app.playTrivia();
    return f.port->take();
  }
  // Keys typed once the game has waited this many seconds for input.
  void typeLater(int seconds, const std::string& keys) {
    // The hook is stored as a copyable function and outlives this call, so the count lives on the
    // heap and is shared by its copies.
    auto waited = std::make_shared<int>(0);
    f.clock.onAdvance = [this, waited, seconds, keys] {
      if (++*waited == seconds) f.port->type(keys);
    };
  }
};

TEST_F(TriviaTest, TheFirstGameBeatsTheMissingHighScoreEvenWithNothing) {
  const std::string sent =
      withoutEscapes(play("Y"
                          "Queen\r"
                          "N"
                          "N"
                          "\r"));
  EXPECT_NE(sent.find(" The current High Score is No One With a Score of 0!"), std::string::npos);
  EXPECT_NE(sent.find("Song   : DANCING QUEEN                 "), std::string::npos);
  EXPECT_NE(sent.find("Wrong-- "), std::string::npos);
  EXPECT_NE(sent.find("You've Beaten the Highest Score!"), std::string::npos);
  EXPECT_NE(sent.find("Putting YOUR name and SCORE into the high score File!"), std::string::npos);
  // Without a file the record stands at 0, and equalling it is enough to take it over.
  EXPECT_EQ(f.dir.read("trivia.dat"), "JOHN DOE\r\n 0\r\n");
}

TEST_F(TriviaTest, EachHintShowsTheLettersTheLastGuessHadInPlace) {
  f.dir.write("trivia.dat", "JANE ROE\r\n 3\r\n");
  const std::string sent = play(
      "Y"
      "ABBX\r"
      "Y"
      "zzba\r"
      "Y"
      "nope\r"
      "N"
      "\r");
  // Letters show where the last guess matched, in the answer's own spelling: ABBX gives Abb*.
  // Earlier hits are not kept, so zzba gives **ba and not Abba. The third wrong guess ends the
  // question without a further hint.
  EXPECT_EQ(hints(sent), (std::vector<std::string>{"****", "Abb*", "**ba"}));
  EXPECT_NE(sent.find("\x1b[1;31;40mAbb\x1b[0m\x1b[13;13f\x1b[0;36;40m*"), std::string::npos)
      << "the guessed letters are not in colour 12";
  // The first print after a banner title keeps the title's light grey background.
  const struct {
    const char* colouredText;
    int count;
  } colours[] = {
      {"\x1b[1;31;47m The current High Score is ", 1}, {"\x1b[1;35;47mSong   : ", 1}, {"\x1b[1;35;40mSong   : ", 2}};
  // Adding 1 skips the escape character, so a failure message does not change the terminal's
  // colours.
  for (const auto& c : colours) EXPECT_EQ(occurrences(sent, c.colouredText), c.count) << c.colouredText + 1;
  const std::string plain = withoutEscapes(sent);
  EXPECT_NE(plain.find(" The current High Score is JANE ROE With a Score of  3!"), std::string::npos);
  EXPECT_NE(plain.find(" Sorry... that was incorrect. "), std::string::npos);
  EXPECT_NE(plain.find("Sorry, you didn't beat the high score."), std::string::npos);
  EXPECT_EQ(f.dir.read("trivia.dat"), "JANE ROE\r\n 3\r\n");
}

TEST_F(TriviaTest, RightAnswersIgnoreLetterCaseButNotBlanks) {
  f.door->caller.callerName = "Mary Major";
  const std::string sent =
      withoutEscapes(play("Y"
                          "aBbA\r"
                          "Y"
                          " Abba\r"
                          "Y"
                          "Abba \r"
                          "Y"
                          "ABBA\r"
                          "N"
                          "\r"));
  EXPECT_EQ(occurrences(sent, " That's Right!"), 2);
  EXPECT_NE(sent.find("Current Score =  1"), std::string::npos);
  // " Abba" is shifted by one place and matches just the third letter. "Abba " fills the whole
  // hint and is still wrong because of its trailing blank.
  EXPECT_EQ(hints(sent), (std::vector<std::string>{"****", "****", "**b*", "Abba"}));
  EXPECT_EQ(f.dir.read("trivia.dat"), "Mary Major\r\n 2\r\n");
}

TEST_F(TriviaTest, AHighScoreSetOnAnotherNodeDuringTheGameIsKept) {
  const struct {
    const char* otherNode;
    const char* stored;
  } cases[] = {{"OTHER NODE\r\n 5\r\n", "OTHER NODE\r\n 5\r\n"}, {"OTHER NODE\r\n 1\r\n", "JOHN DOE\r\n 1\r\n"}};
  // The caller scores 1 in both cases: a stored 5 stays, while a stored 1 is replaced because a
  // tie goes to the later player.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.otherNode);
    f.dir.write("trivia.dat", "No One\r\n0\r\n");
    // One right answer, then the other node's score lands while this caller
    // thinks about another question.
    f.port->type(
        "Y"
        "abba\r");
    auto waited = std::make_shared<bool>(false);
    f.clock.onAdvance = [this, waited, &c] {
      // The other node's score must land once, after the game has started, so the stored result
      // shows whether the file is read again at the end.
      if (*waited) return;
      *waited = true;
      f.dir.write("trivia.dat", c.otherNode);
      f.port->type("N\r");
    };
    f.app.playTrivia();
    // The hook refers to the current case, so it is removed before the case goes away.
    f.clock.onAdvance = nullptr;
    EXPECT_EQ(f.dir.read("trivia.dat"), c.stored);
  }
}

TEST_F(TriviaTest, AnIncompleteHighScoreFileIsReplaced) {
  // Nothing at all, a name without a score, and a blank name without a score. Declining the game
  // is enough to have the default file written.
  for (const char* content : {"", "Only A Name\r\n", "\r\n"}) {
    SCOPED_TRACE(content);
    f.dir.write("trivia.dat", content);
    const std::string sent = withoutEscapes(play("n"));
    EXPECT_NE(sent.find("High Score is No One With a Score of 0!"), std::string::npos);
    EXPECT_EQ(f.dir.read("trivia.dat"), "No One\r\n0\r\n");
  }
  std::filesystem::remove(f.dir / "trivia.dat");
  play("N");
  EXPECT_EQ(f.dir.read("trivia.dat"), "No One\r\n0\r\n");
}

TEST_F(TriviaTest, ATimeOutAtTryAgainGivesTheNextTry) {
  f.dir.write("trivia.dat", "JANE ROE\r\n 9\r\n");
  f.port->type(
      "Y"
      "Abbx\r");
  // By 200 seconds the try-again prompt has run out, and Abba is taken as the next guess. The
  // second hint shows that the question went on.
  typeLater(200,
            "Abba\r"
            "N"
            "\r");
  // The comma operator plays the game first and then hands on its output.
  const std::string sent = withoutEscapes((f.app.playTrivia(), f.port->take()));
  EXPECT_EQ(hints(sent), (std::vector<std::string>{"****", "Abb*"}));
  EXPECT_EQ(occurrences(sent, " That's Right!"), 1);
}

TEST_F(TriviaTest, AnEmptyDatabaseSaysSo) {
  // Replaces the record written by the fixture. The game must stop before its title and before it
  // creates a high score file.
  f.dir.write("music.dat", "");
  const std::string sent = withoutEscapes(play("\r"));
  EXPECT_NE(sent.find("No Records."), std::string::npos);
  EXPECT_EQ(sent.find("Music Trivia!"), std::string::npos);
  EXPECT_FALSE(f.dir.exists("trivia.dat"));
}

}  // namespace
}  // namespace vinylorn::testing
