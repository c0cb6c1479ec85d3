// Main-menu key 7: name the artist of a song from a random record, with a
// single high score kept in trivia.dat.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "core/numbers.h"
#include "core/text.h"
#include "platform/files.h"

namespace vinylorn {

namespace {

constexpr int triviaLocation = 190;
constexpr const char* triviaFileName = "trivia.dat";
constexpr std::int32_t answerTimeOut = 180;

struct HighScore {
  std::string name;
  std::string score;  // as read
};

// The high score in the file held open and locked; a file without both
// lines (new, cut or emptied) is first written as "No One" and "0".
HighScore readHighScore(RecordFile& file) {
  const std::vector<std::string> lines = splitLines(file.read(0, static_cast<std::size_t>(file.length())));
  if (lines.size() >= 2) return {lines[0], lines[1]};
  const HighScore initial{"No One", "0"};
  const std::string content = initial.name + "\r\n" + initial.score + "\r\n";
  file.write(0, content);
  file.truncate(content.size());
  file.sync();
  return initial;
}

// Whether a guess shows the answer's character at position i.
bool sameLetter(char a, char b) { return upperCase(std::string_view(&a, 1)) == upperCase(std::string_view(&b, 1)); }

}  // namespace

void App::playTrivia() {
  const std::filesystem::path triviaPath = dataFolder_ / triviaFileName;
  auto say = [this](std::string_view text, int foreground, bool newLine) {
    appScreen.text = std::string(text);
    appScreen.foreground = foreground;
    appScreen.background = 0;
    appScreen.newLine = newLine;
    printHere();
  };
  auto sayAt = [this](std::string_view text, int row, int column, int foreground, int background) {
    appScreen.text = std::string(text);
    appScreen.row = row;
    appScreen.column = column;
    appScreen.foreground = foreground;
    appScreen.background = background;
    printAt();
  };
  auto prompt = [this](std::string_view text, int foreground, int length) {
    door_.LineInput(length, answerTimeOut, 14, 1, length > 0 ? 1 : 0, text, foreground, 0, 0, 0, 1);
    return door_.inputText;
  };
  auto noRecords = [this, &say] {
    door_.ClearScreen(0);
    say("No Records.", 12, true);
    door_.PressEnter();
  };

  const ClockReading time = door_.clock().now();
  std::mt19937 random(static_cast<std::uint32_t>(time.hour * 3600 + time.minute * 60 + time.second));
  if (MusicFile(dataFolder_).recordCount() < 1) return noRecords();

  door_.ClearScreen(0);
  drawBanner();
  sayAt(" Music Trivia! ", 2, 35, 4, 7);
  door_.NewLines(3);
  HighScore opening;
  {
    RecordFile file(triviaPath, triviaLocation);
    FileLock held = file.lock();
    opening = readHighScore(file);
  }
  say(" The current High Score is " + trimRight(opening.name) + " With a Score of " + opening.score + "!", 12, true);
  door_.NewLines(1);
  for (const char* line : {"        Test your musical knowledge!  For each question you will be given a",
                           " song from an album that is in the Vinylorn.  Your task will be to",
                           " guess which GROUP/ARTIST performed the song.  You will be given a 'hint' in ",
                           " the form of * which represent the name of the Group or Artist.  If you beat",
                           " the high score your name will be displayed at the beginning of the trivia",
                           " section!"})
    say(line, 15, true);
  door_.NewLines(2);
  say(" Want to Play? <^Y^/^n^> : ", 9, false);
  appScreen.replyLength = 1;
  readReply();
  if (upperCase(door_.inputText) == "N") return;

  std::int16_t score = 0;
  for (;;) {
    door_.ClearScreen(0);
    drawBanner();
    sayAt("    Vinylorn Trivia - Current Score = " + numberText(score), 2, 3, 0, 7);
    door_.NewLines(1);

    std::string song;
    {
      MusicFile music(dataFolder_);
      const std::int32_t count = music.recordCount();
      if (count < 1) return noRecords();
      currentRecord = music.readRecord(std::uniform_int_distribution<std::int32_t>(1, count)(random));
      song = currentRecord.songs[std::uniform_int_distribution<std::size_t>(0, 4)(random)];
    }
    const std::string answer = trimRight(currentRecord.artist);

    auto songLine = [&] { say("Song   : " + fixedField(song, music::entryWidth), 13, true); };
    // The hint: "*" for each character of the answer, a blank for a blank,
    // and the characters a wrong guess had at the right place in colour 12.
    auto hintLine = [&](std::string_view guess) {
      say("HINT   : ", 11, false);
      std::string run;
      int runColour = 3;
      auto flush = [&] {
        if (!run.empty()) say(run, runColour, false);
        run.clear();
      };
      for (std::size_t i = 0; i < answer.size(); ++i) {
        const bool shown = answer[i] != ' ' && i < guess.size() && sameLetter(answer[i], guess[i]);
        const int colour = shown ? 12 : 3;
        if (colour != runColour) flush();
        runColour = colour;
        run += answer[i] == ' ' ? ' ' : shown ? answer[i] : '*';
      }
      flush();
      door_.NewLines(2);
    };
    auto isRight = [&](const std::string& reply) { return upperCase(reply) == upperCase(answer); };

    // Three tries; after each wrong one but the last the caller may give up.
    bool right = false;
    std::string guess;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      if (attempt == 1) {
        songLine();
        door_.NewLines(1);
      } else {
        door_.NewLines(1);
        songLine();
      }
      hintLine(guess);
      guess = prompt("ANSWER : ", 11, 0);
      if (isRight(guess)) {
        right = true;
        break;
      }
      if (attempt == 3) {
        door_.NewLines(2);
        say(" Sorry... that was incorrect. ", 12, true);
        break;
      }
      door_.NewLines(1);
      if (attempt == 1) say("Wrong-- ", 12, false);
      const char* offer = attempt == 1 ? " Want to Try Again [^Y^/^N^]? " : " ^Wrong^ -- Want a Final Try [^Y^/^N^] ? ";
      if (upperCase(prompt(offer, 3, 1)) == "N") break;
    }
    if (right) {
      say(" That's Right!", 12, true);
      ++score;
    }
    door_.NewLines(1);
    if (upperCase(prompt(" Want to try another one [@Y@/@N@] ? ", 9, 1)) != "Y") break;
  }

  door_.ClearScreen(0);
  // The score to beat is the one in the file now: another node may have set
  // a new high score during this game.
  bool beaten = false;
  {
    RecordFile file(triviaPath, triviaLocation);
    FileLock held = file.lock();
    if (score >= readNumber(readHighScore(file).score)) {
      beaten = true;
      const std::string content = door_.caller.callerName + "\r\n" + numberText(score) + "\r\n";
      file.write(0, content);
      file.truncate(content.size());
      file.sync();
    }
  }
  if (beaten) {
    say("You've Beaten the Highest Score!", 12, true);
    say("Putting YOUR name and SCORE into the high score File!", 12, true);
  } else {
    say("Sorry, you didn't beat the high score.", 14, true);
  }
  door_.PressEnter();
}

}  // namespace vinylorn
