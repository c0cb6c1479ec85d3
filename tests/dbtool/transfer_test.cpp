// Export and import: the sample database survives a round trip byte for
// byte, and a file with a bad row is refused whole.
#include <gtest/gtest.h>

#include <fstream>

#include "core/text.h"
#include "tests/dbtool/tool_run.h"

namespace vinylorn::testing {
namespace {

// Runs the tool's export and import on temporary folders and compares the bytes of music.dat, the
// exit status and the messages. Most inputs are small CSV or JSON texts built here, written to a
// second temporary folder so that the door folder holds only what the tool or the test put there.
// The expected records are built with album() and encoded, which also checks field padding and
// record order. The sample is found from this source's path as the compiler saw it, so the source
// tree must still be there when the tests run.
const std::filesystem::path sampleDatabase = std::filesystem::path(__FILE__).parent_path() / "../../data/music.dat";

// Binary mode keeps line ends and the byte 26 as they are on Windows too. A file that can't be
// opened gives an empty string and no error, so a caller has to check that it exists.
std::string fileContent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything an export must carry: CP437 beyond ASCII, quotes and commas,
// leading blanks, a blank entry between filled ones, a negative year, votes,
// and a control code (26) that an old file may hold.
MusicRecord awkwardRecord() {
  // A hex escape in a literal runs on as long as hex digits follow. Here a letter such as s or p,
  // a blank or a backslash ends each one.
  MusicRecord record = album("  \"Caf\x82\", R\x82sum\x82 \xFE Live", "Ren\x82\x1A & the \x94pen Doors", -12);
  record.genre = "Jazz, Cool";
  record.runningTime = "1:02";
  record.performers[0] = "ANNA \\ VOCALS";
  // Entry 1 stays blank, so an export has to keep the gap for BOB to come back as entry 2.
  record.performers[2] = "BOB \\ \"BASS\"";
  record.songs[0] = "ONE, TWO";
  // The last of the 20 places, with 18 blank ones before it.
  record.songs[19] = "LAST";
  // Three votes with a total of 11 pass the import's check; two votes with that total are refused
  // in the bad rows below.
  record.ratingCount = 3;
  record.ratingTotal = 11;
  return record;
}

TEST(TransferTest, ExportThenImportIntoAnEmptyFolderGivesTheSameMusicDat) {
  ASSERT_TRUE(std::filesystem::exists(sampleDatabase));
  const std::string sample = fileContent(sampleDatabase);
  const std::string awkward = musicBytes({awkwardRecord(), album("B", "C")});
  // The control code is exported as its glyph and imported as a blank.
  MusicRecord awkwardImported = awkwardRecord();
  // Two blanks: the first stands for the byte 26, the second was already in the name.
  awkwardImported.artist = "Ren\x82  & the \x94pen Doors";
  const std::string awkwardAsImported = musicBytes({awkwardImported, album("B", "C")});
  // The sample is expected back unchanged, so it can't hold anything an import alters, such as a
  // control code or a performer in lower case. The awkward database differs from its expected form
  // in one byte only.
  for (const auto& [database, expected] : {std::pair{sample, sample}, std::pair{awkward, awkwardAsImported}}) {
    for (const std::string format : {"csv", "json"}) {
      SCOPED_TRACE(format);
      // New folders for each format, so the import finds no music.dat and has to create it.
      TempDir source, target, files;
      source.write(music::fileName, database);
      const auto exportFile = (files / ("export." + format)).string();
      ASSERT_EQ(runDb(source.path(), {"export", "--format", format, exportFile}).status, 0);
      const ToolResult imported = runDb(target.path(), {"import", "--format", format, exportFile});
      ASSERT_EQ(imported.status, 0) << imported.err;
      // The comparison is made inside EXPECT_TRUE, so a failure doesn't print two binary
      // databases.
      EXPECT_TRUE(target.read(music::fileName) == expected);
    }
  }
}

// With no file name the export goes to the standard output, where the test can read it as text.
TEST(TransferTest, ExportToStandardOutputIsUtf8) {
  TempDir folder;
  folder.write(music::fileName, musicBytes({awkwardRecord()}));
  const ToolResult csv = runDb(folder.path(), {"export", "--format", "csv"});
  EXPECT_EQ(csv.status, 0);
  // The title is quoted for its comma and its quotes, which are doubled. The artist holds neither
  // and stays bare, and the byte 26 appears as its code page 437 glyph, the arrow.
  EXPECT_NE(csv.out.find("\"  \"\"Café\"\", Résumé ■ Live\",René→ & the öpen Doors,-12,\"Jazz, Cool\""),
            std::string::npos)
      << csv.out;
  // Performers share one field, one to a line. The empty line is the blank entry 1, and the
  // closing quote right after BOB shows that the blank entries behind the last filled one are left
  // out.
  EXPECT_NE(csv.out.find("\"ANNA \\ VOCALS\n\nBOB \\ \"\"BASS\"\"\""), std::string::npos);
}

// One input that must be refused. The line is the one where the bad row starts, and the message is
// only a part of what the tool prints.
struct BadRow {
  const char* what;
  const char* format;
  std::string content;
  int line;
  const char* message;
};

std::string csvFile(const std::string& rows) {
  return "title,artist,releaseYear,genre,runningTime,performers,songs\r\n"
         "Good One,Band,1999,Rock,3:00,,\r\n" +
         rows + "Good Two,Band,2000,Pop,,,\r\n";
}

// Counts from 1 with the separator only between entries: prefix S, count 3 and a line end give S1,
// S2 and S3 on three lines.
std::string numbered(const char* prefix, int count, const char* separator) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += (i > 1 ? separator : "") + std::string(prefix) + std::to_string(i);
  return out;
}

// Runs each input twice on the same folder: first as it is, which must change nothing, then with
// --skip-bad, which must add the good rows.
TEST(TransferTest, AFileWithABadRowIsRefusedWithItsLineAndNothingIsWritten) {
  const std::vector<BadRow> cases = {
      {"title too wide", "csv", csvFile(std::string(41, 'T') + ",Band,1999,,,,\r\n"), 3,
       "title: 41 characters, at most 40"},
      {"genre too wide", "csv", csvFile("T,Band,1999,Progressive Rock!,,,\r\n"), 3, "genre: 17 characters, at most 15"},
      {"year beyond 16 bits", "csv", csvFile("T,Band,40000,,,,\r\n"), 3, "releaseYear: \"40000\""},
      {"year no number", "csv", csvFile("T,Band,late 70s,,,,\r\n"), 3, "releaseYear: \"late 70s\""},
      {"song too wide", "csv", csvFile("T,Band,1,,,,\"" + std::string(31, 's') + "\"\r\n"), 3,
       "song 1: 31 characters, at most 30"},
      {"21 songs over several lines", "csv",
       csvFile("\"Multi\nline\",Band,1,,,,\"" + numbered("S", 21, "\n") + "\"\r\n"), 3, "21 songs, at most 20"},
      {"character outside CP437", "csv", csvFile("T \xE2\x82\xAC,Band,1,,,,\r\n"), 3,
       "title: \"\xE2\x82\xAC\" (U+20AC) is not in code page 437 (line 3, column 3)"},
      {"no UTF-8 in a song on its second line", "csv", csvFile("T,Band,1,,,,\"ONE\nTW\xFF\"\r\n"), 3,
       "song 2: the byte 0xFF (no UTF-8) is not in code page 437 (line 4, column 3)"},
      {"character outside CP437 in JSON", "json",
       "[{\"title\":\"Good\"},\n {\"artist\":\"Band\",\n  \"title\":\"T \xE2\x82\xAC\"}]", 2,
       "title: \"\xE2\x82\xAC\" (U+20AC) is not in code page 437 (line 3, column 14)"},
      {"more fields than columns", "csv", csvFile("T,Band,1,,,,,extra\r\n"), 3, "8 fields, the header has 7"},
      {"11 performers", "json",
       "[\n {\"title\":\"Good\"},\n {\"title\":\"T\",\n  \"performers\":[\"" + numbered("P", 11, "\",\"") + "\"]}\n]\n",
       3, "11 performers, at most 10"},
      {"votes that no ratings give", "json",
       "[\n {\"title\":\"Good\"},\n {\"title\":\"T\",\"ratingCount\":2,\"ratingTotal\":11}\n]", 3,
       "ratingCount 2 and ratingTotal 11"},
      {"unknown field", "json", "[{\"title\":\"Good\"},\n\n\n{\"titel\":\"T\"}]", 4, "unknown field \"titel\""},
  };
  for (const BadRow& bad : cases) {
    SCOPED_TRACE(bad.what);
    TempDir folder, files;
    const std::string existing = musicBytes({album("Already", "There")});
    folder.write(music::fileName, existing);
    files.write("in", bad.content);
    const std::string input = (files / "in").string();
    const ToolResult refused = runDb(folder.path(), {"import", "--format", bad.format, input});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("line " + std::to_string(bad.line) + ": "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(bad.message), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("nothing imported"), std::string::npos);
    EXPECT_EQ(folder.read(music::fileName), existing);

    // Works on the folder the refused run left, which the check above has shown to be unchanged.
    const ToolResult skipped = runDb(folder.path(), {"import", "--format", bad.format, input, "--skip-bad"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    // Every input has at least one good row besides the bad one, so the file must have grown.
    EXPECT_GT(folder.read(music::fileName).size(), existing.size());
    // A remainder would mean that a record was written only in part.
    EXPECT_EQ(folder.read(music::fileName).size() % music::recordSize, 0u);
  }
}

// The year comes as a JSON string and is still stored as a number. Title, artist and genre keep
// their case; only performers and songs are changed.
TEST(TransferTest, ImportStoresPerformersAndSongsUpperCasedAndAppends) {
  TempDir folder, files;
  folder.write(music::fileName, musicBytes({album("First", "Band")}));
  // In a raw literal both backslashes reach the file, and JSON reads the pair as one.
  files.write("in.json", R"([{"title":"Blue Train","artist":"John Coltrane","releaseYear":"1958","genre":"Jazz",
      "runningTime":"42:00","performers":["Lee Morgan \\ trumpet"],"songs":["Moment's notice","Locomotion"]}])");
  const ToolResult result = runDb(folder.path(), {"import", "--format", "json", (files / "in.json").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  // Record numbers start at 1 and one album is already stored, so the new one is number 2.
  EXPECT_NE(result.out.find("Imported 1 record as numbers 2 to 2"), std::string::npos) << result.out;
  MusicRecord expected = album("Blue Train", "John Coltrane", 1958);
  expected.genre = "Jazz";
  expected.runningTime = "42:00";
  expected.performers[0] = "LEE MORGAN \\ TRUMPET";
  expected.songs[0] = "MOMENT'S NOTICE";
  expected.songs[1] = "LOCOMOTION";
  // Skips the record that was there before and compares everything after it, so a surplus record
  // would fail too.
  EXPECT_TRUE(folder.read(music::fileName).substr(music::recordSize) == encodeMusicRecord(expected));
}

// Each row is read and checked into the room of the one before: nothing of
// a full row, or of a bad one, may remain in the short rows after it.
TEST(TransferTest, EachImportedRowHoldsOnlyItsOwnFields) {
  TempDir folder, files;
  // The full row fills every column, and the bad one fails on its year with its other fields
  // filled. The row Short ends after two of nine fields, which is allowed. Anything left over
  // would show in Short or Last.
  files.write("in.csv",
              "title,artist,releaseYear,genre,runningTime,performers,songs,ratingCount,ratingTotal\r\n"
              "Full,Band,1999,Rock,40:00,\"Ann\nBob\nCy\",\"One\nTwo\nThree\",1,5\r\n"
              "Short,Duo\r\n"
              "Bad,Trio,19x9,Pop,1:00,\"Dee\",\"Four\",2,9\r\n"
              "Last,Solo,,,,,\"Five\"\r\n");
  const ToolResult result =
      runDb(folder.path(), {"import", "--format", "csv", (files / "in.csv").string(), "--skip-bad"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The bad row uses up no number: four rows give the numbers 1 to 3.
  EXPECT_NE(result.out.find("Imported 3 records as numbers 1 to 3; skipped 1 bad row"), std::string::npos)
      << result.out;
  MusicRecord full = album("Full", "Band", 1999);
  full.performers[0] = "ANN";
  full.performers[1] = "BOB";
  full.performers[2] = "CY";
  full.songs[0] = "ONE";
  full.songs[1] = "TWO";
  full.songs[2] = "THREE";
  full.ratingCount = 1;
  full.ratingTotal = 5;
  // A missing year is stored as 0. The genre and running time that album() fills in are cleared on
  // the next line, as the row has none.
  MusicRecord shortRow = album("Short", "Duo", 0);
  shortRow.genre = shortRow.runningTime = "";
  MusicRecord last = album("Last", "Solo", 0);
  last.genre = last.runningTime = "";
  last.songs[0] = "FIVE";
  EXPECT_TRUE(folder.read(music::fileName) == musicBytes({full, shortRow, last}));
}

// Four rows, each with another difficulty: a number in brackets after the artist, a full date, a
// title that is too long, and characters without a code page 437 form. The last two give a
// warning, but the import still succeeds.
TEST(TransferTest, DiscogsCollectionBecomesListingsWithWhatItLacksBlank) {
  TempDir folder, files;
  // The first three bytes are the UTF-8 byte order mark, which must not count as part of the first
  // column's name. Rows end in a bare line feed here.
  files.write("collection.csv",
              "\xEF\xBB\xBF"
              "Catalog#,Artist,Title,Label,Format,Rating,Released,release_id,CollectionFolder,Date Added\n"
              "ST-2653,Nirvana (2),Nevermind,DGC,\"Vinyl, LP, Album\",5,1991,123,Uncategorized,2020-01-02 10:11:12\n"
              "X1,Bj\xC3\xB6rk,Debut,One Little Indian,CD,,1993-07-05,456,Uncategorized,2020-01-02\n"
              "X2,David Bowie,The Rise And Fall Of Ziggy Stardust And The Spiders From Mars,RCA,LP,,0,789,U,2020\n"
              "X3,Caf\xC3\xA9 \xE2\x80\x9CQuotes\xE2\x80\x9D,Unknown,,,,,1,U,2020\n");
  const ToolResult result = runDb(folder.path(), {"import", "--discogs", (files / "collection.csv").string()});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("line 4: Title cut to 40 characters"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("line 5: Artist: characters outside code page 437 became \"?\""), std::string::npos);

  const std::string bytes = folder.read(music::fileName);
  ASSERT_EQ(bytes.size(), 4 * music::recordSize);
  // Takes record numbers from 1, so record 2 starts one record size into the bytes. The view
  // points into bytes, which must outlive the call.
  const auto record = [&](int k) {
    return decodeMusicRecord(std::string_view(bytes).substr((k - 1) * music::recordSize, music::recordSize));
  };
  MusicRecord nevermind = album("Nevermind", "Nirvana", 1991);
  nevermind.genre = nevermind.runningTime = "";
  // Both sides are encoded because decoded texts keep their padding blanks and the ones from
  // album() have none. The equality also shows that the Rating of 5 is not turned into a vote.
  EXPECT_TRUE(encodeMusicRecord(record(1)) == encodeMusicRecord(nevermind));
  EXPECT_EQ(record(2).artist.substr(0, 6), "Bj\x94rk ");
  EXPECT_EQ(record(2).releaseYear, 1993);
  // Exactly 40 characters, the last of them the blank before the next word.
  EXPECT_EQ(record(3).title, "The Rise And Fall Of Ziggy Stardust And ");
  // A Released value of 0 stays 0, while the full date of record 2 gives its first four digits.
  EXPECT_EQ(record(3).releaseYear, 0);
  // The accented letter has a code page 437 form, but the curly quotes have none, so each becomes
  // one question mark. The tool's own CSV and JSON formats refuse such a row instead.
  EXPECT_EQ(record(4).artist.substr(0, 15), "Caf\x82 ?Quotes?  ");
}

// Titles that would retitle, clear or ring a terminal: imported as plain
// text, whichever way they come in.
TEST(TransferTest, ControlCharactersInImportedTextsBecomeBlanks) {
  const std::string sequences = "\x1b]2;OWNED\x07\x1b[2J";
  const std::string escaped = R"(\u001b]2;OWNED\u0007\u001b[2J)";
  const struct {
    std::vector<std::string> options;
    std::string content;
  } imports[] = {
      {{"--format", "csv"},
       "title,artist,songs\r\nCSV" + sequences + ",Band" + sequences + ",\"one" + sequences + "\"\r\n"},
      {{"--format", "json"},
       "[{\"title\":\"JSON" + escaped + "\",\"artist\":\"Band\",\"performers\":[\"" + escaped + "\"]}]"},
      {{"--discogs"}, "Artist,Title,Released\nBand" + sequences + ",Discogs" + sequences + ",1991\n"},
  };
  for (const auto& import : imports) {
    SCOPED_TRACE(import.options[0]);
    TempDir folder, files;
    files.write("in", import.content);
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), import.options.begin(), import.options.end());
    args.push_back((files / "in").string());
    const ToolResult result = runDb(folder.path(), args);
    // Replaced characters bring a warning on the error stream, not a failure.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(": title: control characters became blanks"), std::string::npos) << result.err;
    const MusicRecord stored = decodeMusicRecord(folder.read(music::fileName));
    // One blank for each control code: the first ESC gives the leading one, BEL and the second ESC
    // the two after OWNED.
    EXPECT_NE(stored.title.find(" ]2;OWNED  [2J"), std::string::npos) << stored.title;
    // No input fills all four fields. A blank one passes, so performers are really tested by the
    // JSON text and songs by the CSV text.
    for (const std::string& text : {stored.title, stored.artist, stored.performers[0], stored.songs[0]})
      EXPECT_EQ(text.find_first_of(std::string("\x1b\x07", 2)), std::string::npos) << text;
  }
}

// Quotes open a quoted field only at the start of a field, wherever a row
// falls in the blocks the file is read in: every row of the file is imported
// with the fields it has, or the import names the line that stops it.
TEST(TransferTest, EveryCsvRowIsImportedWithItsOwnFieldsOrRefusedByLine) {
  // Blank lines up to where the next byte starts the reader's second block.
  const auto atBlockEnd = [](std::size_t before) { return std::string((1u << 20) - before, '\n'); };
  const std::string header = "title,artist,songs\n";
  const struct {
    const char* what;
    std::string content;
    // One pair for each expected row, with songs in upper case as they are stored. It stays empty
    // where the file is refused.
    std::vector<std::pair<std::string, std::string>> titlesAndFirstSongs;
    int errorLine;  // 0: imported
  } cases[] = {
      {"a quote inside an unquoted field", header + "A\"b,c\nq,r\ns,t\n", {{"A\"b", ""}, {"q", ""}, {"s", ""}}, 0},
      {"quotes inside unquoted fields of one row",
       header + "x\"y,a\"b,\"one\"\nq,r,\n",
       {{"x\"y", "ONE"}, {"q", ""}},
       0},
      {"a quote inside a field, then a quoted field with a line end",
       header + "A\"b,c,\"one\ntwo\"\nq,r,\n",
       {{"A\"b", "ONE"}, {"q", ""}},
       0},
      {"a doubled quote inside a quoted field",
       header + "\"say \"\"hi\"\"\",x,\"\"\"\"\nq,r,\n",
       {{"say \"hi\"", "\""}, {"q", ""}},
       0},
      {"a quoted field with a line end inside", header + "A,B,\"one\ntwo\"\nq,r,\n", {{"A", "ONE"}, {"q", ""}}, 0},
      {"a doubled quote across the block boundary",
       header + atBlockEnd(header.size() + 7) + "A,B,\"a\"\"b\nc\"\nq,r,\n",
       {{"A", "A\"B"}, {"q", ""}},
       0},
      {"a closing quote at the block's end",
       header + atBlockEnd(header.size() + 9) + "A,B,\"a\nb\"\nq,r,\n",
       {{"A", "A"}, {"q", ""}},
       0},
      {"a quoted field never closed", header + "A,B,\n\"open,x,\nq,r,\n", {}, 3},
      {"a quoted field never closed after a quote in a field", header + "A\"b,c,\nq,\"r,\n", {}, 3},
  };
  for (const auto& csv : cases) {
    SCOPED_TRACE(csv.what);
    TempDir folder, files;
    files.write("in.csv", csv.content);
    const ToolResult result = runDb(folder.path(), {"import", "--format", "csv", (files / "in.csv").string()});
    if (csv.errorLine > 0) {
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.err.find("line " + std::to_string(csv.errorLine) + ": a quoted field is not closed"),
                std::string::npos)
          << result.err;
      EXPECT_FALSE(folder.exists(music::fileName));
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.err;
    const std::size_t count = csv.titlesAndFirstSongs.size();
    // Blank lines give no records, so the inputs with about a million of them still count two.
    // Every imported case has at least two rows, which makes the plural right.
    EXPECT_NE(result.out.find("Imported " + std::to_string(count) + " records"), std::string::npos) << result.out;
    const std::string bytes = folder.read(music::fileName);
    EXPECT_EQ(bytes.size(), count * music::recordSize);
    // The second condition matters when too little was written: the size check above doesn't stop
    // the test, and substr throws if it starts beyond the end.
    for (std::size_t k = 0; k < count && (k + 1) * music::recordSize <= bytes.size(); ++k) {
      const MusicRecord stored =
          decodeMusicRecord(std::string_view(bytes).substr(k * music::recordSize, music::recordSize));
      EXPECT_EQ(trimRight(stored.title), csv.titlesAndFirstSongs[k].first);
      EXPECT_EQ(trimRight(stored.songs[0]), csv.titlesAndFirstSongs[k].second);
    }
  }
}

// The missing column is found in the header, before any row is stored, so no music.dat appears.
TEST(TransferTest, DiscogsFileWithoutItsColumnsIsRefused) {
  TempDir folder, files;
  files.write("other.csv", "Name,Album\nA,B\n");
  const ToolResult result = runDb(folder.path(), {"import", "--discogs", (files / "other.csv").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("line 1: no column \"artist\""), std::string::npos) << result.err;
  EXPECT_FALSE(folder.exists(music::fileName));
}

}  // namespace
}  // namespace vinylorn::testing
