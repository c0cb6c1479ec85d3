// Main-menu key 7: name the artist of a song from a random record, with a
// single high score kept in trivia.dat.
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/app.h"
#include "core/numbers.h"
#include "core/text.h"
#include "records/trivia_file.h"

namespace vinylorn {

namespace {

constexpr std::int32_t answerTimeOut = 180;
constexpr int tries = 3;

// A title on the banner's middle band.
void sayOnBanner(App& app, std::string_view text, int column, int foreground) {
  app.printAt(text, bannerRow, column, {.foreground = foreground, .background = bannerBackground});
}

// The first print after a banner title keeps the title's light grey background.
constexpr Style underTitle(int foreground) { return {.foreground = foreground, .background = bannerBackground}; }

// A prompt with its reply: one key when length is 1, a line ended by Enter when 0.
std::string ask(Door& door, std::string_view prompt, int foreground, int length) {
  door.LineInput({.maximumLength = length,
                  .timeOut = answerTimeOut,
                  .echoForeground = 14,
                  .echoBackground = 1,
                  .endAtMaximum = length > 0,
                  .prompt = prompt,
                  .promptForeground = foreground,
                  .echo = true});
  return door.input().text();
}

bool sameLetter(char a, char b) { return upperCase(std::string_view(&a, 1)) == upperCase(std::string_view(&b, 1)); }

// The hint in runs of one colour: "*" in colour 3 for each character of the
// answer, a blank for a blank, and in colour 12 the characters that the
// guess has at the same place.
std::vector<std::pair<std::string, int>> hintRuns(std::string_view answer, std::string_view guess) {
  std::vector<std::pair<std::string, int>> runs;
  for (std::size_t i = 0; i < answer.size(); ++i) {
    const bool shown = answer[i] != ' ' && i < guess.size() && sameLetter(answer[i], guess[i]);
    const int colour = shown ? 12 : 3;
    if (runs.empty() || runs.back().second != colour) runs.emplace_back("", colour);
    runs.back().first += answer[i] == ' ' ? ' ' : shown ? answer[i] : '*';
  }
  return runs;
}

void showOpening(App& app, const HighScore& high) {
  Door& door = app.door();
  door.ClearScreen(0);
  app.drawBanner();
  sayOnBanner(app, " Music Trivia! ", 35, 4);
  door.NewLines(3);
  app.printHere(" The current High Score is " + replaceControlCharacters(trimRight(high.name), '?') +
                    " With a Score of " + replaceControlCharacters(high.score) + "!",
                underTitle(12));
  door.NewLines(1);
  for (const char* line : {"        Test your musical knowledge!  For each question you will be given a",
                           " song from an album that is in the Vinylorn.  Your task will be to",
                           " guess which GROUP/ARTIST performed the song.  You will be given a 'hint' in ",
                           " the form of * which represent the name of the Group or Artist.  If you beat",
                           " the high score your name will be displayed at the beginning of the trivia", " section!"})
    app.printHere(line, {.foreground = 15});
  door.NewLines(2);
}

void showNoRecords(App& app) {
  app.door().ClearScreen(0);
  app.notice("No Records.");
}

struct Question {
  std::string song;
  std::string artist;
};

// One of the first five songs of a record drawn at random, and its artist;
// none when music.dat holds no record.
std::optional<Question> pickSong(App& app, std::mt19937& random) {
  MusicFile music(app.dataFolder());
  const std::int32_t count = music.recordCount();
  if (count < 1) return std::nullopt;
  const MusicRecord record = music.readRecord(std::uniform_int_distribution<std::int32_t>(1, count)(random));
  return Question{record.songs[std::uniform_int_distribution<std::size_t>(0, 4)(random)], record.artist};
}

// One question with up to three tries: true when answered right, nullopt
// when the database has no record to ask about.
std::optional<bool> askQuestion(App& app, std::mt19937& random, std::int16_t score) {
  Door& door = app.door();
  door.ClearScreen(0);
  app.drawBanner();
  sayOnBanner(app, "    Vinylorn Trivia - Current Score = " + numberText(score), 3, 0);
  door.NewLines(1);

  const std::optional<Question> question = pickSong(app, random);
  if (!question) return std::nullopt;
  const std::string answer = trimRight(question->artist);
  const std::string songLine = "Song   : " + replaceControlCharacters(fixedField(question->song, music::entryWidth));

  std::string guess;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    if (attempt > 1) door.NewLines(1);
    app.printHere(songLine, attempt == 1 ? underTitle(13) : Style{.foreground = 13});
    if (attempt == 1) door.NewLines(1);
    app.printHere("HINT   : ", {.foreground = 11, .newLine = false});
    for (const auto& [run, colour] : hintRuns(answer, guess))
      app.printHere(run, {.foreground = colour, .newLine = false});
    door.NewLines(2);
    guess = ask(door, "ANSWER : ", 11, 0);
    if (upperCase(guess) == upperCase(answer)) {
      app.printHere(" That's Right!", {.foreground = 12});
      return true;
    }
    if (attempt == tries) break;
    door.NewLines(1);
    if (attempt == 1) app.printHere("Wrong-- ", {.foreground = 12, .newLine = false});
    const char* offer = attempt == 1 ? " Want to Try Again [^Y^/^N^]? " : " ^Wrong^ -- Want a Final Try [^Y^/^N^] ? ";
    if (upperCase(ask(door, offer, 3, 1)) == "N") return false;
  }
  door.NewLines(2);
  app.printHere(" Sorry... that was incorrect. ", {.foreground = 12});
  return false;
}

}  // namespace

void App::playTrivia() {
  door_.setActivity("trivia");
  const std::filesystem::path triviaPath = dataFolder_ / trivia::fileName;
  const ClockReading time = door_.clock().now();
  std::mt19937 random(static_cast<std::uint32_t>(time.hour * 3600 + time.minute * 60 + time.second));
  if (MusicFile(dataFolder_).recordCount() < 1) return showNoRecords(*this);

  showOpening(*this, currentHighScore(triviaPath));
  printHere(" Want to Play? <^Y^/^n^> : ", {.foreground = 9, .newLine = false});
  if (upperCase(readReply(1)) == "N") return;

  std::int16_t score = 0;
  do {
    const std::optional<bool> right = askQuestion(*this, random, score);
    if (!right) return showNoRecords(*this);
    if (*right) ++score;
    door_.NewLines(1);
  } while (upperCase(ask(door_, " Want to try another one [@Y@/@N@] ? ", 9, 1)) == "Y");

  door_.ClearScreen(0);
  if (storeIfBeaten(triviaPath, score, replaceControlCharacters(door_.caller.callerName, '?'))) {
    printHere("You've Beaten the Highest Score!", {.foreground = 12});
    printHere("Putting YOUR name and SCORE into the high score File!", {.foreground = 12});
  } else {
    printHere("Sorry, you didn't beat the high score.", {.foreground = 14});
  }
  door_.PressEnter();
}

}  // namespace vinylorn
