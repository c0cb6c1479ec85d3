/*
 * Reads the command line, runs the verb it names and turns what the verb throws into a message and
 * an exit status. The line is read in two passes: readToolLine takes out the tool's own options
 * and collects the rest, then parseVerbWords reads that rest by the options of the verb found. The
 * table in verbs() feeds the parsing, the help and the call alike. Verbs get their folder, streams
 * and clock through Context and report failure by throwing, which ends in reportError.
 */
#include "dbtool/tool.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "core/command_line.h"
#include "core/cp437.h"
#include "core/failure.h"
#include "core/text.h"
#include "dbtool/csv.h"
#include "dbtool/record_fields.h"

namespace vinylorn::dbtool {
namespace {

using VerbOption = CommandLineOption<Arguments>;

// One row of the verb table. A new verb needs a row here and nothing more in the parsing or the
// help.
struct Verb {
  const char* name;
  // Printed after the program's name in both helps and under a usage error, each of which adds the
  // line end itself.
  const char* usage;
  // Carries its own line ends, the last one included, as printVerbHelp adds none.
  const char* help;
  std::vector<VerbOption> options;
  // Returns the exit status. A verb that cannot go on throws instead, and reportError picks the
  // status.
  std::function<int(Context&, const Arguments&)> run;
};

// A verb's options, which its help describes in its own words.
std::vector<VerbOption> verbOptions(std::initializer_list<std::string_view> valueOptions,
                                    std::initializer_list<std::string_view> flagOptions) {
  std::vector<VerbOption> options;
  for (const std::string_view name : valueOptions)
    options.push_back(
        {name, "VALUE", "a value", "", [](Arguments& arguments, std::string_view option, const std::string& value) {
           // An option given twice keeps its last value.
           arguments.values[std::string(option)] = value;
         }});
  for (const std::string_view name : flagOptions)
    options.push_back({name, "", "", "", [](Arguments& arguments, std::string_view option, const std::string&) {
                         // A flag given twice is stored twice, which does no harm since
                         // Arguments::has asks only whether it is there.
                         arguments.flags.emplace_back(option);
                       }});
  return options;
}

// Built on the first call and kept until the program ends, so the pointers findVerb hands out stay
// valid. The order of the rows is the order of the tool's help.
const std::vector<Verb>& verbs() {
  static const std::vector<Verb> table = {
      {"list", "list [--search TEXT] [--genre G] [--year Y]",
       "Lists the records with number, title, artist, year, genre and stars. --search keeps records whose\n"
       "title, artist, a performer or a song holds TEXT, --genre those whose genre holds G (both ignoring\n"
       "letter case and accents: \"motorhead\" finds \"Motörhead\"), --year those of year Y.\n",
       verbOptions({"--search", "--genre", "--year"}, {}), listRecords},
      {"show", "show N", "Shows both pages of record N: its fields and rating, the performers and the songs.\n",
       verbOptions({}, {}), showRecordPages},
      {"stats", "stats", "Counts the records, votes and comments and lists the ten best rated records.\n",
       verbOptions({}, {}), showStats},
      {"export", "export --format csv|json [FILE]",
       "Writes every record with all its fields to FILE, or to standard output. CSV has a header row and\n"
       "one row per record, performers and songs one per line inside their cells; JSON is an array of\n"
       "objects, one per line. Texts are UTF-8.\n",
       verbOptions({"--format"}, {}), exportRecords},
      {"import", "import --format csv|json FILE [--skip-bad] | import --discogs FILE [--skip-bad]",
       "Appends the records of FILE (as export writes them) to music.dat. Every row is checked first:\n"
       "field widths, a year from -32768 to 32767, at most 10 performers and 20 songs, texts in code page\n"
       "437; performers and songs are upper-cased as the door stores them. A bad row is reported with its\n"
       "line and nothing is written, unless --skip-bad imports the good rows and skips the bad ones.\n"
       "--discogs reads the collection CSV that Discogs exports (Artist, Title, Released, ...): texts too\n"
       "long are cut and characters outside code page 437 become \"?\", as warnings; what the export\n"
       "lacks (genre, running time, performers, songs) stays blank.\n",
       verbOptions({"--format", "--discogs"}, {"--skip-bad"}), importRecords},
      {"edit",
       "edit N [--title T] [--artist A] [--year Y] [--genre G] [--time T] [--performers \"P; P\"] [--songs \"S; S\"]",
       "Changes the given fields of record N; its rating stays. --performers and --songs give the whole\n"
       "list, entries parted by \";\" (upper-cased as the door stores them; \"\" empties it). A text too\n"
       "long for its field is refused, not cut; --title and --artist may not be empty, --year must be\n"
       "a number. On a terminal the changes are shown and asked about first (--yes does not ask).\n"
       "music.dat is then written anew beside the old one and renamed over it, under its lock, after\n"
       "a copy of the old file is kept as music.dat.bak-YYYYMMDD-HHMMSS. A record that changed\n"
       "since it was shown is left alone.\n",
       verbOptions({"--title", "--artist", "--year", "--genre", "--time", "--performers", "--songs"}, {}), editRecord},
      {"delete", "delete N",
       "Removes record N from music.dat; the records behind it move down one number, and so do their\n"
       "votes and comments, while the votes and comments of record N are removed. On a terminal what\n"
       "will go is shown and asked about first (--yes does not ask). Copies of the old files are kept\n"
       "as NAME.bak-YYYYMMDD-HHMMSS; each file is replaced whole under its lock, so doors running at\n"
       "the same time lose nothing.\n",
       verbOptions({}, {}), deleteRecord},
      {"comments", "comments N | comments remove K",
       "comments N lists the comments on record N with their numbers; comments remove K removes\n"
       "comment K from comments.dat, under its lock, after showing it and asking on a terminal (--yes\n"
       "does not ask) and keeping a copy of the old file as comments.dat.bak-YYYYMMDD-HHMMSS.\n",
       verbOptions({}, {}), moderateComments},
      {"check", "check [--repair]",
       "Reads every data file and reports partial records at a file's end, records that cannot be\n"
       "right, votes and comments naming records that do not exist, a broken trivia.dat and scratch\n"
       "copies NAME.$$$ left by a rewrite that was cut short. A deletion cut short between its renames\n"
       "(vinylorn.jnl) is finished and said. Exit status 3 when damage is found. --repair mends it\n"
       "after saving a copy of each file it changes as NAME.bak-YYYYMMDD-HHMMSS: partial records are\n"
       "cut off, bad rating figures reset, bad or stray votes and comments removed, trivia.dat\n"
       "rewritten and scratch copies removed. A record whose votes in rating.dat\n"
       "and rating count differ is named on the error stream; the ratings are only in the totals, so\n"
       "that cannot be mended.\n",
       verbOptions({}, {"--repair"}), checkFiles},
      {"net", "net keygen | roster sign FILE | send [--all] | toss | status | digest | check FILE",
       "The board's side of a league of boards sharing one music database through their mailer (league.cfg).\n"
       "keygen makes the board's key pair (league.key) and prints the public key for the roster; roster sign\n"
       "FILE signs a roster as the coordinator into league.roster; send puts what changed here since the\n"
       "last send into signed packets in the mailer's outbound (--all: every event of this board, which\n"
       "makes up for packets another board is missing); toss takes the packets of the secure\n"
       "inbound (refused ones go to league.bad/, with the reason in league.log); status lists the links,\n"
       "what waits to go, the last packets in and out, gaps and refused packets; digest prints a summary\n"
       "per origin board, and check FILE compares another board's digest with this board's (exit status 3\n"
       "when they differ).\n",
       verbOptions({}, {"--all"}), runNet},
      {"publish", "publish [--incremental] DIR | publish --bulletins [--templates T] DIR",
       "Writes the database as a static web site into DIR: the newest, top rated and most commented\n"
       "albums and the trivia champion, a page per album with its comments, pages by artist, genre and\n"
       "year, and a search that runs in the browser. The files are copied under the door's locks and\n"
       "the pages made after, so callers hardly wait. DIR is a link to the newest whole version beside\n"
       "it (.DIR.N), swapped in one step, so a web server never serves half of one. --incremental\n"
       "keeps the pages that came out the same as before and writes only the others.\n"
       "--bulletins writes NAME from each template NAME.tpl in T (default: the door's folder), such as\n"
       "bulletin.ans, bulletin.asc and bulletin.inc.html.\n",
       verbOptions({"--templates"}, {"--bulletins", "--incremental"}), publishDatabase},
  };
  return table;
}

// The tool's own options, the verb and the verb's words, as read so far:
// a usage error after the verb still names the verb's usage.
struct CommandLine {
  // Null until toolWord has found a verb. It points into the table of verbs() and is not owned.
  const Verb* verb = nullptr;
  // Still unread: the verb's own options stand among them until parseVerbWords sorts them out.
  std::vector<std::string> words;
  bool help = false;
  bool version = false;
  std::filesystem::path folder = ".";
  bool json = false;
  bool yes = false;
};

// The member is a template argument, so each flag has a plain function of its own and toolOptions
// can be constexpr.
template <bool CommandLine::*flag>
void setFlag(CommandLine& command, std::string_view, const std::string&) {
  command.*flag = true;
}

// They may stand anywhere, before the verb or among its words.
constexpr CommandLineOption<CommandLine> toolOptions[] = {
    {},
    {"--folder", "DIR", "a value", "the door's folder with music.dat, rating.dat, comments.dat, trivia.dat (default .)",
     [](CommandLine& command, std::string_view, const std::string& value) { command.folder = value; }},
    {"--json", "", "", "output for scripts instead of people", setFlag<&CommandLine::json>},
    {"--yes", "", "", "no question before a change, also on a terminal (delete, edit, comments remove)",
     setFlag<&CommandLine::yes>},
    {"--version", "", "", "the version", setFlag<&CommandLine::version>},
    {"--help", "", "", "", setFlag<&CommandLine::help>},
    {"-h", "", "", "", setFlag<&CommandLine::help>},
};

constexpr const char* toolHelp =
    "vinylorn-db: the sysop's tool for the Vinylorn music database.\n"
    "\n"
    "Usage: vinylorn-db [--folder DIR] [--json] VERB [ARGUMENTS]\n"
    "       vinylorn-db VERB --help\n";

// The stream is the caller's choice: help that was asked for goes to the output, help shown for
// want of a verb to the error stream. The options are listed from the same table that reads them.
void printToolHelp(std::ostream& out) {
  out << toolHelp << optionHelp<CommandLine>(toolOptions) << "\nVerbs:\n";
  for (const Verb& verb : verbs()) out << "  " << verb.usage << "\n";
  out << "\nThe tool takes the door's file locks, so it is safe while callers are online.\n"
         "Exit status: 0 done, 1 failed, 2 wrong command line, 3 check found damage.\n";
}

void printVerbHelp(std::ostream& out, const Verb& verb) {
  out << "Usage: vinylorn-db [--folder DIR] [--json] " << verb.usage << "\n\n" << verb.help;
}

// The name must match whole and in the same letter case: "lis" or "List" finds nothing.
const Verb* findVerb(const std::string& name) {
  for (const Verb& verb : verbs())
    if (name == verb.name) return &verb;
  return nullptr;
}

// The second pass over the line. What is neither an option of this verb nor the value of one
// becomes a positional word, in the order typed, and the verbs count and index these words
// themselves.
Arguments parseVerbWords(const Verb& verb, const std::vector<std::string>& words) {
  const std::string scope = std::string("for ") + verb.name;
  Arguments arguments;
  readCommandLine<Arguments>(verb.options, words, {.dashesEndOptions = false, .emptyValues = true, .scope = scope},
                             arguments,
                             [](Arguments& read, const std::string& word) { read.positional.push_back(word); });
  return arguments;
}

}  // namespace

bool Arguments::has(const std::string& flag) const {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Null means that the option was not given, which differs from an empty value: edit --songs ""
// empties the list, while no --songs leaves it alone. The pointer leads into values, so it holds
// only as long as these Arguments do.
const std::string* Arguments::value(const std::string& option) const {
  const auto found = values.find(option);
  return found == values.end() ? nullptr : &found->second;
}

// Record numbers start at 1. The whole text must be the number: "", "0", "-3" and "12x" are
// refused, and so is 3000000000, which from_chars reports as out of range for 32 bits.
std::int32_t recordNumberArgument(const std::string& text) {
  std::int32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1)
    throw UsageError("\"" + text + "\" is no record number");
  return number;
}

// A character that cannot be converted stops the command instead of being replaced, so a search or
// an edit never runs with a text other than the one typed. The option's name goes into the
// message.
std::string cp437Argument(const std::string& option, const std::string& text) {
  std::optional<std::string> bytes = cp437::fromUtf8(text);
  if (!bytes) throw UsageError(option + ": \"" + text + "\" has a character that code page 437 lacks");
  return *bytes;
}

namespace {

// The first word that is no option of the tool's is the verb, the others the verb's.
void toolWord(CommandLine& command, const std::string& word) {
  // Once the verb is known every word is kept for it, even one that names a verb: in "show list"
  // the word "list" is an argument.
  if (command.verb) {
    command.words.push_back(word);
    return;
  }
  // Set before it is tested. An unknown word leaves null here, so reportError points to the tool's
  // general help and not to that of a verb.
  command.verb = findVerb(word);
  if (!command.verb) throw UsageError("unknown verb \"" + word + "\"");
}

void readToolLine(const std::vector<std::string>& args, Context& context, CommandLine& command) {
  // otherOptionsAreWords lets the verb's options through to toolWord in this pass, as the tool's
  // own table does not know them. An unknown option before the verb is thus taken for the verb and
  // refused.
  readCommandLine<CommandLine>(toolOptions, args,
                               {.dashesEndOptions = false, .otherOptionsAreWords = true, .emptyValues = true}, command,
                               toolWord);
  // Copied only after the whole line is read, so --folder, --json and --yes count wherever they
  // stand, also behind the verb.
  context.folder = command.folder;
  context.json = command.json;
  context.yes = command.yes;
}

// What the tool says of an error that ended the verb, and its exit status.
int reportError(const std::exception_ptr& error, const Verb* verb, std::ostream& err) {
  // Throwing the error again lets the handlers sort it by type. std::exception has to stay last:
  // ahead of the others it would catch the types derived from it, and their own messages would be
  // lost.
  try {
    std::rethrow_exception(error);
  } catch (const UsageError& usage) {
    err << "vinylorn-db: " << usage.what() << "\n";
    // With a verb known, its usage comes first and the hint names its help, as in "Try vinylorn-db
    // show --help".
    if (verb) err << "Usage: vinylorn-db " << verb->usage << "\n";
    err << "Try vinylorn-db " << (verb ? std::string(verb->name) + " " : "") << "--help\n";
    return exitUsage;
  } catch (const ToolError& tool) {
    err << "vinylorn-db: " << tool.what() << "\n";
  } catch (const Failure& failure) {
    err << "vinylorn-db: " << failureName(failure.code) << ": " << failure.detail << "\n";
  } catch (const CsvError& csv) {
    // Gives the line in the CSV text where reading stopped, so that the sysop can find it.
    err << "vinylorn-db: line " << csv.line << ": " << csv.what() << "\n";
  } catch (const std::exception& other) {
    err << "vinylorn-db: " << other.what() << "\n";
  }
  // Reached by every handler except the one for UsageError, which has returned exitUsage.
  return exitFailure;
}

}  // namespace

// To be called before the first write, since a refusal throws "nothing changed" and the verb ends
// there. Without a terminal answers is null and the change goes ahead unasked, just as with --yes.
// The question goes to the error stream, which keeps it out of the verb's output.
void confirmChange(Context& context, const std::string& change, const std::string& question) {
  if (context.yes || !context.answers) return;
  context.err << change << question << " [y/N] " << std::flush;
  std::string answer;
  // At the end of the input the answer stays empty, which counts as no.
  std::getline(*context.answers, answer);
  const std::string reply = trim(answer);
  // Anything but these five spellings is a no, "yEs" included.
  if (reply != "y" && reply != "Y" && reply != "yes" && reply != "YES" && reply != "Yes")
    throw ToolError("nothing changed");
}

int runTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, Clock& clock,
            std::istream* answers) {
  Context context{".", false, out, err, clock, answers};
  // Declared outside the try, so the handler can still see which verb had been found when the
  // error came.
  CommandLine command;
  try {
    readToolLine(args, context, command);
    // Tested first, so --version wins over --help and over any verb on the line.
    if (command.version) {
      out << toolVersionText << "\n";
      return exitSuccess;
    }
    // A bare call gets the same help text as --help, but on the error stream and with exitUsage,
    // so that a script notices the missing verb.
    if (!command.verb) {
      printToolHelp(command.help ? out : err);
      return command.help ? exitSuccess : exitUsage;
    }
    // Comes before the verb's words are read, so "edit --help" works without a record number and
    // even beside options the verb would refuse.
    if (command.help) {
      printVerbHelp(out, *command.verb);
      return exitSuccess;
    }
    // The verb's words are parsed before run is entered, so a wrong option stops the command
    // before the verb has touched a file.
    return command.verb->run(context, parseVerbWords(*command.verb, command.words));
  } catch (const std::exception&) {
    return reportError(std::current_exception(), command.verb, err);
  }
}

}  // namespace vinylorn::dbtool
