// check [--repair]: damage in the data files, found and mended.
#include <nlohmann/json.hpp>

#include <map>

#include "core/little_endian.h"
#include "core/numbers.h"
#include "core/text.h"
#include "dbtool/data_files.h"
#include "dbtool/locked_files.h"
#include "dbtool/record_fields.h"
#include "dbtool/tool.h"
#include "league/data_view.h"
#include "league/league_file.h"

namespace vinylorn::dbtool {
namespace {

using json = nlohmann::ordered_json;

struct Finding {
  std::string file;
  std::string problem;
};

// Gathers what one run finds and does, for the text or JSON written at its end. The checks share
// it and run one after another, so those that rewrite a data file note findings.size() on entry
// and repair only when it has grown.
struct Report {
  explicit Report(Clock& backupClock) : clock(backupClock) {}
  // Not owned: the caller's clock has to outlive the report.
  Clock& clock;
  bool repair = false;
  std::vector<Finding> findings;
  std::vector<std::string> backups;
  // What taking the locks mended already.
  std::vector<std::string> finished;
  void add(const char* file, std::string problem) { findings.push_back({file, std::move(problem)}); }
};

// Saves the copy, then writes the mended content in place of the file;
// returns the new file, still locked.
template <typename WriteMended>
LockedFile mend(Report& report, const RecordFile& file, WriteMended write) {
  // The old content is copied before anything is written, and commit comes last, so the write
  // callback can still read the old file while the new one is being filled.
  report.backups.push_back(saveBackup(file.path(), report.clock).string());
  Replacement replacement(file.path(), toolFileLocation);
  write(replacement);
  return replacement.commit();
}

std::string partialTail(std::uint64_t length, std::size_t recordSize) {
  // A length of 250 in records of 100 leaves 50 bytes over.
  return "partial record of " + std::to_string(length % recordSize) + " bytes at the end (a write cut short)";
}

// The text fields: the 16-bit year between them may hold a zero byte.
bool inText(std::size_t offset) {
  return offset < music::ratingCountOffset && (offset < music::releaseYearOffset || offset >= music::genreOffset);
}

bool holdsZeroBytes(std::string_view bytes) {
  const auto zeroIn = [&](std::size_t from, std::size_t to) {
    return bytes.substr(from, to - from).find('\0') != std::string_view::npos;
  };
  // These are the same bytes inText accepts; if the two differed, a repair could leave zero bytes
  // that the next check reports again. Year 200 is stored as C8 00, and that zero is no damage.
  return zeroIn(0, music::releaseYearOffset) || zeroIn(music::genreOffset, music::ratingCountOffset);
}

// A record as the door would have written it: fill blanks for zero bytes in
// its texts, no rating figures where they cannot be right.
std::string mendedMusicRecord(std::string_view stored) {
  std::string bytes(stored);
  for (std::size_t i = 0; i < music::ratingCountOffset; ++i)
    if (inText(i) && bytes[i] == '\0') bytes[i] = ' ';
  const MusicRecord record = decodeMusicRecord(bytes);
  // Both figures are cleared together, since neither means anything without the other. A record
  // with nothing wrong comes out byte for byte as it went in.
  if (!ratingFiguresRight(record.ratingCount, record.ratingTotal)) {
    le::putDouble(bytes, music::ratingCountOffset, 0);
    le::putDouble(bytes, music::ratingTotalOffset, 0);
  }
  return bytes;
}

// Returns the number of whole records, the highest number a vote or comment may name. Call it only
// when data holds music.dat.
std::int64_t checkMusic(LockedData& data, Report& report) {
  const RecordFile& file = *data.file(DataFile::Music);
  const char* name = music::fileName;
  const std::uint64_t length = file.length();
  const auto count = static_cast<std::int64_t>(length / music::recordSize);
  const std::size_t before = report.findings.size();
  if (length % music::recordSize) report.add(name, partialTail(length, music::recordSize));
  forEachRecordOf(file, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
    const double votes = le::getDouble(bytes, music::ratingCountOffset);
    const double total = le::getDouble(bytes, music::ratingTotalOffset);
    // Each fault is a finding of its own, so one record can add two.
    if (!ratingFiguresRight(votes, total))
      report.add(name, "record " + std::to_string(k) + ": rating figures " + numberForExport(votes) +
                           " votes totalling " + numberForExport(total) + " cannot come from votes of 1 to 5");
    if (holdsZeroBytes(bytes)) report.add(name, "record " + std::to_string(k) + ": zero bytes in its texts");
  });
  // Only findings added here count, not those of other files. The rewrite passes over all records,
  // sound ones included, and keeps their order, so the numbers that votes and comments hold still
  // mean the same records.
  if (report.repair && report.findings.size() > before) {
    // data takes over the new file together with its lock; file stands for the old one and is not
    // used after this.
    data.replaced(DataFile::Music, mend(report, file, [&](Replacement& replacement) {
                    forEachRecordOf(file, music::recordSize, [&](std::uint64_t, std::string_view bytes) {
                      replacement.append(mendedMusicRecord(bytes));
                    });
                  }));
  }
  return count;
}

// Votes and comments: each names a record by its number.
void checkEntries(LockedData& data, DataFile which, const char* entry, std::size_t recordSize, std::size_t numberOffset,
                  std::int64_t records, Report& report) {
  const RecordFile* held = data.file(which);
  // A file that does not exist has no damage.
  if (!held) return;
  const RecordFile& file = *held;
  const char* name = fileNameOf(which);
  const std::uint64_t length = file.length();
  const std::size_t before = report.findings.size();
  if (length % recordSize) report.add(name, partialTail(length, recordSize));
  // Decides for both the report and the rewrite, so the entries dropped are exactly those
  // reported. An empty text means the entry is kept.
  const auto problemOf = [&](std::string_view bytes) -> std::string {
    const double stored = le::getDouble(bytes, numberOffset);
    const std::optional<std::int64_t> number = storedRecordNumber(stored);
    if (!number) return "names \"" + numberForExport(stored) + "\", which is no record number";
    // With 5 records, an entry naming record 6 is reported. Without music.dat records is 0, so any
    // number from 1 up is too high.
    if (*number > records)
      return "names record " + std::to_string(*number) + ", music.dat has " + std::to_string(records);
    return "";
  };
  forEachRecordOf(file, recordSize, [&](std::uint64_t i, std::string_view bytes) {
    const std::string problem = problemOf(bytes);
    if (!problem.empty()) report.add(name, std::string(entry) + " " + std::to_string(i) + " " + problem);
  });
  if (report.repair && report.findings.size() > before) {
    data.replaced(which, mend(report, file, [&](Replacement& replacement) {
                    forEachRecordOf(file, recordSize, [&](std::uint64_t, std::string_view bytes) {
                      if (problemOf(bytes).empty()) replacement.append(bytes);
                    });
                  }));
  }
}

// On a board of a league, the votes other boards' callers gave each record
// (by number), which count in its figures but have no entry in rating.dat.
// The data files' locks are held, so no step of a toss is left part way in
// the ledger.
std::map<std::int32_t, int> leagueVotes(const Context& context, const RecordFile* music) {
  // No music.dat and no league file both give an empty map, which voteMismatches reads as no votes
  // from elsewhere.
  if (!music) return {};
  try {
    const std::optional<league::LeagueFile> league = league::readLeagueFile(context.folder);
    if (!league) return {};
    return league::otherBoardsVotes(*music, league::loadReplica(league->ledger()), league->address);
  } catch (const league::LeagueError& error) {
    throw ToolError(error.what());
  }
}

// Each record whose votes (in rating.dat, and from the league's other
// boards) and rating count in music.dat differ (a vote stored without its
// rating, a rating without its vote). The ratings themselves are only in
// the totals, so nothing can mend it.
std::vector<std::string> voteMismatches(const RecordFile* music, const RecordFile* votes,
                                        const std::map<std::int32_t, int>& fromLeague) {
  const std::int64_t records = music ? musicRecordCount(*music) : 0;
  // One slot more than there are records, so a record's number is its index.
  std::vector<std::int64_t> votesOn(static_cast<std::size_t>(records) + 1);
  if (votes)
    forEachRecordOf(*votes, rating::recordSize, [&](std::uint64_t, std::string_view bytes) {
      const std::optional<std::int64_t> number =
          storedRecordNumber(le::getDouble(bytes, rating::musicRecordNumberOffset));
      // Votes that name no existing record are passed over; checkEntries deals with those.
      if (number && *number <= records) ++votesOn[static_cast<std::size_t>(*number)];
    });
  std::vector<std::string> mismatches;
  if (!music) return mismatches;
  // The first music is the parameter, the second the namespace: a name before :: is looked up
  // among namespaces and types only.
  forEachRecordOf(*music, music::recordSize, [&](std::uint64_t k, std::string_view bytes) {
    if (static_cast<std::int64_t>(k) > records) return;
    const double count = le::getDouble(bytes, music::ratingCountOffset);
    const std::int64_t given = votesOn[k];
    const auto remote = fromLeague.find(static_cast<std::int32_t>(k));
    const int others = remote == fromLeague.end() ? 0 : remote->second;
    // A record with 2 votes in rating.dat and 1 from other boards must have a count of exactly 3.
    // The comparison is between doubles, so a fractional or NaN count is a mismatch too.
    if (count != static_cast<double>(given + others))
      mismatches.push_back("record " + std::to_string(k) + ": " + std::to_string(given) +
                           (given == 1 ? " vote" : " votes") + " in rating.dat" +
                           (others ? " and " + std::to_string(others) + " from the league's other boards" : "") +
                           ", a rating count of " + numberForExport(count) + " in music.dat");
  });
  return mismatches;
}

// The high score a line holds, or nullopt. The characters are tested first because readNumber is
// lenient: it would take "1 2" as 12 and a word as 0. 40000 passes that test but does not fit 16
// bits, so it is no score either.
std::optional<std::int16_t> scoreOf(const std::string& line) {
  const std::string text = trim(line);
  if (text.empty() || text.find_first_not_of("-0123456789") != std::string::npos) return std::nullopt;
  return roundHalfEvenChecked(readNumber(text));
}

void checkTrivia(const std::filesystem::path& path, Report& report) {
  const char* name = trivia::fileName;
  // Held until the function returns, so the file stays locked from reading to rewriting.
  std::optional<LockedFile> held = lockExisting(path);
  if (!held) return;
  const std::string content = held->file.read(0, static_cast<std::size_t>(held->file.length()));
  const std::vector<std::string> lines = splitLines(content);
  const std::size_t before = report.findings.size();
  if (lines.size() < 2)
    report.add(name, lines.empty() ? "empty, no high score" : "lacks its second line, the high score");
  if (lines.size() > 2) report.add(name, "more than its two lines");
  if (lines.size() >= 2 && !scoreOf(lines[1])) report.add(name, "high score \"" + lines[1] + "\" is no number");
  // With no finding so far there are exactly two lines, so lines[0] and lines[1] exist; the size
  // test must stay in front. Putting the lines together again and comparing catches bare LF ends
  // and a last line without an end.
  if (report.findings.size() == before && content != lines[0] + "\r\n" + lines[1] + "\r\n")
    report.add(name, "lines do not end with CR LF");
  if (!report.repair || report.findings.size() == before) return;
  // A readable score saves the first two lines: "Ann\n250\nx" becomes "Ann\r\n 250\r\n", with
  // numberText's leading blank. Otherwise name and score both start afresh.
  const bool keep = lines.size() >= 2 && scoreOf(lines[1]);
  const std::string mended =
      keep ? lines[0] + "\r\n" + numberText(*scoreOf(lines[1])) + "\r\n" : std::string("No One\r\n0\r\n");
  *held = mend(report, held->file, [&](Replacement& replacement) { replacement.append(mended); });
}

// Scratch files are looked for under the locks of every file they replace,
// so each one found is left by a process that ended part way; its file is
// whole without it.
void checkScratchFiles(const Context& context, Report& report) {
  // checkTrivia gave up this lock when it returned, so it is taken again for the search; the
  // caller holds the other three.
  const std::optional<LockedFile> trivia = lockExisting(dataPath(context, trivia::fileName));
  for (const std::filesystem::path& scratch : scratchFilesIn(context.folder)) {
    report.findings.push_back({scratch.filename().string(), "a scratch copy left by a rewrite that was cut short"});
    if (report.repair) removeFile(scratch, toolFileLocation);
  }
}

}  // namespace

// Locks the data files, checks them in turn and prints the result as text or JSON. music.dat has
// to come first, because its record count is the measure for votes and comments; the vote
// mismatches come last, because they are worked out from the files as repaired.
int checkFiles(Context& context, const Arguments& arguments) {
  if (!arguments.positional.empty()) throw UsageError("check takes no arguments");
  requireFolder(context);
  Report report(context.clock);
  report.repair = arguments.has("--repair");

  // The three stay locked to the end: no record is added meanwhile that a
  // vote or comment could name.
  LockedData data(
      context.folder,
      {{DataFile::Music, IfMissing::Skip}, {DataFile::Ratings, IfMissing::Skip}, {DataFile::Comments, IfMissing::Skip}},
      toolFileLocation);
  // Kept apart from the findings because it is already dealt with: it neither counts as damage nor
  // changes the exit code.
  if (data.finishedJournal())
    report.finished.push_back(std::string(journalName) +
                              ": a deletion or a toss had been cut short part way; it is finished now");
  const bool music = data.file(DataFile::Music) != nullptr;
  const std::int64_t records = music ? checkMusic(data, report) : 0;
  checkEntries(data, DataFile::Ratings, "vote", rating::recordSize, rating::musicRecordNumberOffset, records, report);
  checkEntries(data, DataFile::Comments, "comment", comments::recordSize, comments::musicRecordNumberOffset, records,
               report);
  checkTrivia(dataPath(context, trivia::fileName), report);
  checkScratchFiles(context, report);
  // The files are asked for again because a repair has put new ones in place. A record whose
  // figures were cleared shows up here if rating.dat still holds votes for it.
  const std::vector<std::string> mismatches = voteMismatches(data.file(DataFile::Music), data.file(DataFile::Ratings),
                                                             leagueVotes(context, data.file(DataFile::Music)));
  // Warnings only: they go to the error stream in both output forms and stay out of the findings,
  // so they do not affect the exit code.
  for (const std::string& mismatch : mismatches) context.err << "vinylorn-db: " << mismatch << "\n";

  const bool damaged = !report.findings.empty();
  if (context.json) {
    json findings = json::array();
    for (const Finding& finding : report.findings)
      findings.push_back({{"file", finding.file}, {"problem", finding.problem}});
    context.out
        << json{{"records", records},        {"findings", findings},         {"repaired", report.repair && damaged},
                {"backups", report.backups}, {"voteMismatches", mismatches}, {"finished", report.finished}}
               .dump(2)
        << "\n";
  } else {
    if (!music) context.out << "No music.dat yet: the door creates it with its first listing.\n";
    for (const std::string& finished : report.finished) context.out << finished << "\n";
    for (const Finding& finding : report.findings) context.out << finding.file << ": " << finding.problem << "\n";
    if (!damaged)
      context.out << "No damage found.\n";
    else if (report.repair)
      context.out << report.findings.size() << " problems mended.\n";
    else
      context.out << report.findings.size() << " problems found; check --repair mends them.\n";
    for (const std::string& backup : report.backups) context.out << "Saved the old file as " << backup << "\n";
  }
  // Damage that was found and mended counts as success; only damage left in place gives
  // exitDamage.
  return damaged && !report.repair ? exitDamage : exitSuccess;
}

}  // namespace vinylorn::dbtool
