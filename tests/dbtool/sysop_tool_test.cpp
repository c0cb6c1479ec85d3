// What a sysop expects of the tool: a change shown and asked about on a
// terminal, copies of the files it replaces, the fields edit refuses and
// takes, searches that ignore case and accents, counts in words and JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "core/text.h"
#include "dbtool/record_fields.h"
#include "dbtool/search_text.h"
#include "tests/dbtool/tool_run.h"

namespace vinylorn::testing {
namespace {

// Drives the tool on a folder of four records, two votes and three comments, and compares what it
// prints and stores. A snapshot of all files by name shows both that a declined or refused change
// left everything alone and which copies an accepted one made. runDbAnswering supplies a
// terminal's answer to the question, while runDb stands for a script and is not asked. Tests of
// the text helpers call them directly, without a folder, on lengths and bytes at the edges of what
// they must tell apart.
struct Folder : ::testing::Test {
  TempDir folder;
  std::vector<MusicRecord> records = {album("One", "A"), album("Two", "B"), album("Three", "C"), album("Four", "D")};
  void SetUp() override {
    folder.write(music::fileName, musicBytes(records));
    folder.write(rating::fileName, voteBytes({{"ANN", 3}, {"BOB", 4}}));
    folder.write(comments::fileName, commentBytes({comment("ANN", 3), comment("BOB", 3), comment("CY", 1)}));
  }
  // Maps are equal only if names and bytes both are, so a backup left by a change that was
  // declined would also make two snapshots differ.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> content;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      content[entry.path().filename().string()] = folder.read(entry.path().filename().string());
    return content;
  }
  // Records count from 1, so record k begins at (k - 1) * recordSize: record 2 starts one record
  // size into the file.
  MusicRecord stored(std::int32_t k) const {
    return decodeMusicRecord(folder.read(music::fileName).substr((k - 1) * music::recordSize, music::recordSize));
  }
};

// One change to try: the command line, the text that must be shown before the question, and the
// files that must be replaced and therefore copied first.
struct Change {
  std::vector<std::string> words;
  std::string shown;
  std::vector<std::string> replaced;
};

TEST_F(Folder, AChangeIsShownAndAskedOnATerminalAndItsOldFilesAreKept) {
  // Deleting record 3 touches all three files: ANN's vote and two comments go with it, and BOB's
  // vote on 4 moves down to 3. The other two changes each replace a single file.
  const std::vector<Change> changes = {
      {{"delete", "3"},
       "Record 3 will be deleted: Three / C,\nwith its 1 vote and 2 comments.\nRecords 4 to 4 move down one number",
       {music::fileName, rating::fileName, comments::fileName}},
      {{"edit", "2", "--title", "Zwei"}, "Record 2 will change:\n  title: \"Two\" -> \"Zwei\"\n", {music::fileName}},
      {{"comments", "remove", "3"}, "Comment 3 by CY on record 1 will be removed:\n  Nice one\n", {comments::fileName}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.words[0]);
    // The fixture has already run SetUp once, but from the second pass on the folder is empty and
    // has to be filled again.
    SetUp();
    const std::map<std::string, std::string> before = files();

    // The question and the preview go to the error stream, and a refusal ends with status 1.
    const ToolResult declined = runDbAnswering(folder.path(), change.words, "n\n");
    EXPECT_EQ(declined.status, 1);
    EXPECT_NE(declined.err.find(change.shown), std::string::npos) << declined.err;
    EXPECT_NE(declined.err.find("? [y/N] "), std::string::npos) << declined.err;
    EXPECT_EQ(files(), before);

    const ToolResult done = runDbAnswering(folder.path(), change.words, "y\n");
    ASSERT_EQ(done.status, 0) << done.err;
    const std::map<std::string, std::string> after = files();
    for (const std::string& name : change.replaced) {
      // The copy's time stamp is not known here, so it is found by the start of its name.
      const auto backup = std::find_if(after.begin(), after.end(),
                                       [&](const auto& file) { return file.first.rfind(name + ".bak-", 0) == 0; });
      ASSERT_NE(backup, after.end()) << name;
      EXPECT_EQ(backup->second, before.at(name)) << name;
      EXPECT_NE(done.out.find("Saved the old file as " + (folder / backup->first).string()), std::string::npos);
      // Together with the check of the copy, this shows that the old content was kept and that the
      // file itself really changed.
      EXPECT_NE(after.at(name), before.at(name)) << name;
    }
    // Clears the copies too; a music.dat copy left from the delete could otherwise be taken for
    // the one the edit should make.
    std::filesystem::remove_all(folder.path());
    std::filesystem::create_directory(folder.path());
  }
}

// The copy is stamped with the tool's clock; a second copy within the same
// second gets a name of its own rather than replacing the first.
TEST_F(Folder, OldFilesAreKeptUnderTheTimeOfTheChange) {
  // One clock serves both runs, and both fall in the second 2027-03-04 05:06:07. The first copy
  // takes the plain stamp 20270304-050607, and the second finds that name in use and gets -2
  // behind it.
  FakeClock clock({2027, 3, 4, 5, 6, 7});
  std::vector<std::string> before;
  for (const char* title : {"Zwei", "Deux"}) {
    // Taken ahead of each edit: the first holds the title Two, the second Zwei, so the copies can
    // be told apart by content.
    before.push_back(folder.read(music::fileName));
    std::ostringstream out, err;
    ASSERT_EQ(dbtool::runTool({"--folder", folder.path().string(), "edit", "2", "--title", title}, out, err, clock), 0)
        << err.str();
  }
  const std::map<std::string, std::string> after = files();
  ASSERT_TRUE(after.contains("music.dat.bak-20270304-050607"));
  ASSERT_TRUE(after.contains("music.dat.bak-20270304-050607-2"));
  EXPECT_EQ(after.at("music.dat.bak-20270304-050607"), before[0]);
  EXPECT_EQ(after.at("music.dat.bak-20270304-050607-2"), before[1]);
}

TEST_F(Folder, YesAndScriptsAreNotAsked) {
  // The answer is empty, so the delete can succeed only because --yes keeps the question from
  // being asked.
  const ToolResult yes = runDbAnswering(folder.path(), {"--yes", "delete", "1"}, "");
  EXPECT_EQ(yes.status, 0) << yes.err;
  EXPECT_EQ(yes.err.find("[y/N]"), std::string::npos);
  const ToolResult script = runDb(folder.path(), {"comments", "remove", "1"});
  EXPECT_EQ(script.status, 0) << script.err;
  EXPECT_EQ(script.err.find("[y/N]"), std::string::npos);
  EXPECT_EQ(runDb(folder.path(), {"--version"}).out, "vinylorn-db 1.0\n");
}

TEST_F(Folder, EditRefusesEmptyRequiredFields) {
  const std::map<std::string, std::string> before = files();
  // Blanks alone count as empty, and a list with a gap between two names is refused rather than
  // closed up. Each message must name the option at fault.
  for (const auto& [option, value] : std::vector<std::pair<std::string, std::string>>{
           {"--title", ""}, {"--artist", "   "}, {"--year", ""}, {"--performers", "Ann;;Bob"}}) {
    SCOPED_TRACE(option);
    const ToolResult refused = runDb(folder.path(), {"edit", "2", option, value});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find(option), std::string::npos) << refused.err;
    EXPECT_EQ(files(), before);
  }
}

TEST_F(Folder, EditSetsThePerformersAndSongsAsTheDoorStoresThem) {
  ASSERT_EQ(
      runDb(folder.path(), {"edit", "2", "--performers", "Miles Davis; John Coltrane", "--songs", "So What"}).status,
      0);
  // Names are stored in capitals and filled with blanks to the field's width: 11 characters and 19
  // blanks make 30. The title checked below keeps its small letters.
  EXPECT_EQ(stored(2).performers[0], std::string("MILES DAVIS").append(19, ' '));
  EXPECT_EQ(trimRight(stored(2).performers[1]), "JOHN COLTRANE");
  EXPECT_EQ(trimRight(stored(2).performers[2]), "");
  EXPECT_EQ(trimRight(stored(2).songs[0]), "SO WHAT");
  EXPECT_EQ(trimRight(stored(2).title), "Two");
  // An empty list is allowed, unlike an empty title: it clears the performers and leaves the songs
  // as they were.
  ASSERT_EQ(runDb(folder.path(), {"edit", "2", "--performers", ""}).status, 0);
  EXPECT_EQ(trimRight(stored(2).performers[0]), "");
  EXPECT_EQ(trimRight(stored(2).songs[0]), "SO WHAT");
  const ToolResult tooMany = runDb(folder.path(), {"edit", "2", "--performers", "1;2;3;4;5;6;7;8;9;10;11"});
  EXPECT_EQ(tooMany.status, 2);
  EXPECT_NE(tooMany.err.find("11 entries, at most 10"), std::string::npos) << tooMany.err;
}

// Every length of text in a field of three and more words of fill, a blank
// inside the text, and bytes next to a blank's value in the last place.
TEST(StoredText, DropsOnlyTheFillBlanksAtTheEnd) {
  constexpr std::size_t width = 30;
  for (std::size_t length = 0; length <= width; ++length) {
    std::string text(length, 'x');
    // A blank goes in only from length 3 on. At length 2 it would land on the last place, text[1],
    // and be dropped as fill; at length 3 it lands in the middle and must be kept.
    if (length > 2) text[length / 2] = ' ';
    // The brackets put the field at offset 1 and end it right before ">", so reading a byte too
    // early or too late would show in the result.
    const std::string record = "<" + text + std::string(width - length, ' ') + ">";
    EXPECT_EQ(dbtool::storedText(record, 1, width), text) << length;
  }
  // The byte sits at place 11 with 12 blanks behind it, so 12 bytes must remain, the inner blanks
  // among them. 1F and 21 are the neighbours of a blank's 20, and A0 differs from it only in the
  // top bit.
  for (const char last : {'\x00', '\x1F', '\x21', '\xA0', '\xFF'}) {
    const std::string record = "ab" + std::string(9, ' ') + last + std::string(12, ' ');
    EXPECT_EQ(dbtool::storedText(record, 0, record.size()), record.substr(0, 12)) << int(last);
  }
}

// The bytes either side of printable ASCII, at every place of texts shorter
// and longer than a word.
TEST(PrintableAscii, FindsAByteOutsideItWhereverItIs) {
  EXPECT_TRUE(dbtool::printableAscii(""));
  // Length 17 is two words of eight bytes and one byte over, so the odd byte falls before, between
  // and behind whole words.
  for (std::size_t length = 1; length <= 17; ++length)
    for (std::size_t at = 0; at < length; ++at) {
      // A blank and a tilde are the first and last printable characters, 20 and 7E, and both count
      // as inside.
      for (const char inside : {' ', '~', 'a'}) {
        std::string text(length, 'm');
        text[at] = inside;
        EXPECT_TRUE(dbtool::printableAscii(text)) << length << " " << at << " " << int(inside);
      }
      // 1F and 7F lie just outside the range. 80 and FF have the top bit set and are negative
      // where char is signed, so a plain signed comparison could misjudge them.
      for (const char outside : {'\x00', '\x1F', '\x7F', '\x80', '\xFF'}) {
        std::string text(length, 'm');
        text[at] = outside;
        EXPECT_FALSE(dbtool::printableAscii(text)) << length << " " << at << " " << int(outside);
      }
    }
}

TEST(CheckedText, StoresEachTextAsTheDoorWouldOrSaysWhatIsWrong) {
  struct Case {
    std::string given;
    std::string stored, problem, warning;
  };
  // The limit is 8 characters, counted after blanks at the end are dropped, so eight letters and
  // 30 blanks still fit. Control characters become blanks first: a \x7F in the last place
  // disappears with the fill but still gives the warning. A character outside code page 437 leaves
  // no text at all. The \x01 case is split in two literals because the hex escape would otherwise
  // swallow the letters c to f.
  const Case cases[] = {
      {"Abc   ", "Abc", "", ""},
      {"abcdefgh" + std::string(30, ' '), "abcdefgh", "", ""},
      {"abcdefghi", "abcdefghi", "name: 9 characters, at most 8", ""},
      {"ab\x01"
       "cdefgh",
       "ab cdefgh", "name: 9 characters, at most 8", "name: control characters became blanks"},
      {"abcdefg\x7F", "abcdefg", "", "name: control characters became blanks"},
      {"abcdefg~", "abcdefg~", "", ""},
      {"Caf\xC3\xA9 ok", "Caf\x82 ok", "", ""},
      {"Euro \xE2\x82\xAC", "", "name: \"\xE2\x82\xAC\" (U+20AC) is not in code page 437", ""},
  };
  for (const Case& c : cases) {
    const dbtool::CheckedText checked = dbtool::checkedText("name", c.given, 8);
    EXPECT_EQ(checked.text, c.stored) << c.given;
    EXPECT_EQ(checked.problem, c.problem) << c.given;
    EXPECT_EQ(checked.warning, c.warning) << c.given;
  }
}

TEST(SearchText, FoldsTheCaseAndAccentsOfCodePage437Letters) {
  // Accented letters fold to the plain capital. The ligature 91 and the Greek letter E5 fold to
  // their own capitals, 92 and E4, so the text keeps its length, and a byte that is no letter,
  // such as AB, is left alone.
  const std::pair<std::string, std::string> cases[] = {
      {"Mot\x94rhead", "MOTORHEAD"},    {"Beyonc\x82", "BEYONCE"}, {"\x80\x87\x90\x8e\x84", "CCEAA"},
      {"Espa\xa4ol \xa5", "ESPANOL N"}, {"\x91\x92", "\x92\x92"},  {"\xe5\xe4", "\xe4\xe4"},
      {"AC/DC 1\xab", "AC/DC 1\xab"},   {"\x98\x9a\x99", "YUO"},
  };
  for (const auto& [text, folded] : cases) EXPECT_EQ(dbtool::foldedForSearch(text), folded) << text;
}

// Each column is as wide as its widest cell (a negative year is the widest
// year), an empty cell before a filled one keeps its blanks, and a code page
// 437 byte outside printable ASCII is shown as its glyph wherever it falls.
TEST_F(Folder, ListColumnsFitTheirWidestCellsAndShowEveryGlyph) {
  std::vector<MusicRecord> shownRecords = {album("Abcdefgh\x7F", "B", -1200),
                                           album("Twelve chars", "\xB0\xB1\xB2 longer artist", 2024),
                                           album("0123456789abcde\xFF", "Seven\x1F!", 7)};
  shownRecords[1].genre = "";
  shownRecords[1].ratingCount = 1;
  shownRecords[1].ratingTotal = 5;
  shownRecords[2].genre = "Jazz";
  folder.write(music::fileName, musicBytes(shownRecords));
  const ToolResult listed = runDb(folder.path(), {"list"});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // Widths count glyphs, not bytes: U+2302 takes three bytes of UTF-8 but one column. The 16
  // glyphs of the third title set the title column, with two blanks behind it. Rows without stars
  // end after the genre, with no blanks trailing.
  EXPECT_EQ(listed.out,
            "No.  Title             Artist             Year   Genre  Stars\n"
            "1    Abcdefgh\u2302         B                  -1200  Rock\n"
            "2    Twelve chars      \u2591\u2592\u2593 longer artist  2024          *****\n"
            "3    0123456789abcde\u00A0  Seven\u25BC!            7      Jazz\n"
            "3 of 3 records\n");
}

TEST_F(Folder, ListSearchesIgnoreCaseAndAccents) {
  // 94 and 99 are the small and the capital o with dots, and both fold to O. "Motor City" shares
  // only the beginning of the word and must not be found.
  std::vector<MusicRecord> more = {album("Ace of Spades", "Mot\x94rhead"), album("Overkill", "MOT\x99RHEAD"),
                                   album("Other", "Motor City")};
  more[0].genre = "hard rock";
  more[1].genre = "Pop";
  folder.write(music::fileName, musicBytes(more));
  // Both filters have to match: Overkill fits the search but its genre is Pop, so 1 of 3 remains.
  // Without the genre the second search finds 2.
  const ToolResult found = runDb(folder.path(), {"list", "--search", "motorhead", "--genre", "ROCK"});
  ASSERT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find("Ace of Spades"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("1 of 3 records"), std::string::npos) << found.out;
  const ToolResult accented = runDb(folder.path(), {"list", "--search", "MOTÖRHEAD"});
  EXPECT_NE(accented.out.find("2 of 3 records"), std::string::npos) << accented.out;
}

TEST_F(Folder, CountsReadAsWordsAndAreWholeNumbersInJson) {
  MusicRecord once = album("Once", "A"), thrice = album("Thrice", "B");
  // Totals of 4 for one vote and 12 for three both average 4.00, so the two pages differ only in
  // number and wording.
  once.ratingCount = 1;
  once.ratingTotal = 4;
  thrice.ratingCount = 3;
  thrice.ratingTotal = 12;
  folder.write(music::fileName, musicBytes({once, thrice}));
  EXPECT_NE(runDb(folder.path(), {"show", "1"}).out.find("(1 vote, average 4.00)"), std::string::npos);
  EXPECT_NE(runDb(folder.path(), {"show", "2"}).out.find("(3 votes, average 4.00)"), std::string::npos);
  EXPECT_NE(runDb(folder.path(), {"comments", "1"}).out.find("1 comment on record 1"), std::string::npos);
  const std::string exported = runDb(folder.path(), {"export", "--format", "json"}).out;
  // The closing brace is part of the text looked for, so the total has to be written as 12 and not
  // 12.0.
  EXPECT_NE(exported.find("\"ratingCount\":3,\"ratingTotal\":12}"), std::string::npos) << exported;
  EXPECT_NE(runDb(folder.path(), {"--json", "show", "1"}).out.find("\"ratingCount\": 1,"), std::string::npos);
}

TEST_F(Folder, ImportTakesJsonAndCsvWithAByteOrderMark) {
  TempDir files;
  files.write("in.json", "\xEF\xBB\xBF[{\"title\":\"Marked\",\"artist\":\"A\"}]");
  files.write("in.csv", "\xEF\xBB\xBFtitle,artist\r\nMarked too,B\r\n");
  // The order matters for the checks below: the folder starts with four records, so the JSON
  // listing becomes record 5 and the CSV one record 6. If the mark were kept as text, the first
  // CSV column would not be called title.
  for (const char* format : {"json", "csv"}) {
    const ToolResult imported =
        runDb(folder.path(), {"import", "--format", format, (files / ("in." + std::string(format))).string()});
    EXPECT_EQ(imported.status, 0) << format << imported.err;
  }
  EXPECT_EQ(trimRight(stored(5).title), "Marked");
  EXPECT_EQ(trimRight(stored(6).title), "Marked too");
}

TEST_F(Folder, JsonExportEscapesWhatJsonMust) {
  MusicRecord quoted = album("He said \"hi\" \\ bye", "Caf\x82 \x01");
  quoted.songs[0] = "TAB\tHERE";
  folder.write(music::fileName, musicBytes({quoted}));
  const std::string exported = runDb(folder.path(), {"export", "--format", "json"}).out;
  // Parsing the export is itself a check, since a bare quote or backslash inside a text would
  // break it. The bytes 01 and 09 come out as the glyphs code page 437 shows for them, not as
  // control characters.
  const nlohmann::json rows = nlohmann::json::parse(exported);
  EXPECT_EQ(rows[0]["title"], "He said \"hi\" \\ bye");
  EXPECT_EQ(rows[0]["artist"], "Caf\u00e9 \u263a");
  EXPECT_EQ(rows[0]["songs"][0], "TAB\u25cbHERE");

  // CSV doubles the quotes inside a quoted field, and reads them back the same.
  folder.write(music::fileName, musicBytes({album("He said \"hi\" \\ bye", "Caf\x82")}));
  // The import goes into an empty folder, so its music.dat holds the imported record alone and can
  // be compared byte for byte with the one exported.
  TempDir copy, files;
  files.write("out.csv", runDb(folder.path(), {"export", "--format", "csv"}).out);
  EXPECT_NE(files.read("out.csv").find("\"He said \"\"hi\"\" \\ bye\""), std::string::npos) << files.read("out.csv");
  ASSERT_EQ(runDb(copy.path(), {"import", "--format", "csv", (files / "out.csv").string()}).status, 0);
  EXPECT_TRUE(copy.read(music::fileName) == folder.read(music::fileName));
}

}  // namespace
}  // namespace vinylorn::testing
