// net: the board's side of a league of boards that share one music
// database through their FidoNet-technology mailer.
#include <nlohmann/json.hpp>

#include "core/numbers.h"
#include "core/text.h"
#include "dbtool/locked_files.h"
#include "dbtool/tool.h"
#include "league/data_view.h"
#include "league/exchange.h"
#include "league/signing.h"
#include "platform/files.h"

namespace vinylorn::dbtool {
namespace {

using json = nlohmann::ordered_json;
using namespace vinylorn::league;

// All parts come from one clock reading, so a minute that turns during the call cannot mix two
// times. Month, day and the time parts have two digits: 5 March 2024, 7:04:09 gives "2024-03-05
// 07:04:09".
std::string timeNow(Clock& clock) {
  const ClockReading now = clock.now();
  return std::to_string(now.year) + "-" + twoDigitText(now.month) + "-" + twoDigitText(now.day) + " " +
         twoDigitText(now.hour) + ":" + twoDigitText(now.minute) + ":" + twoDigitText(now.second);
}

// Turns a folder without a league into a ToolError, so the verbs that need a membership can use
// the result untested. makeKeys and signRoster do without it, as they make the key and the roster
// themselves.
Membership membershipOf(const Context& context) {
  std::optional<Membership> membership = openMembership(context.folder);
  if (!membership)
    throw ToolError("no " + std::string(leagueFileName) + " in " + context.folder.string() +
                    ": this board is in no league");
  // The move is needed: *membership is not itself a local variable, so a plain return would copy
  // it.
  return std::move(*membership);
}

void writeSecret(const std::filesystem::path& path, const std::string& text) {
  replaceFile(path, text, toolFileLocation);
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The secret key is on disk before the public one is printed; a failed write throws first, so the
// coordinator is never handed a key whose other half was lost. The file holds the key as one line
// of hex, which signRoster reads back.
int makeKeys(Context& context) {
  const std::filesystem::path path = context.folder / "league.key";
  // A new pair would no longer match the public key already given out for the roster, so an
  // existing file stops the command before a pair is made.
  if (std::filesystem::exists(path))
    throw ToolError(path.string() + " exists: a board keeps its key (remove it first to make another)");
  const KeyPair pair = makeKeyPair();
  writeSecret(path, hexText(pair.secretKey) + "\n");
  if (context.json) {
    context.out << json{{"publicKey", hexText(pair.publicKey)}}.dump() << "\n";
  } else {
    context.out << "Public key (give it to the coordinator for the roster):\n" << hexText(pair.publicKey) << "\n";
  }
  return exitSuccess;
}

// Every check comes before replaceFile, so a wrong key or a bad roster leaves the present roster
// as it was.
int signRoster(Context& context, const Arguments& arguments) {
  // The three words are "roster", "sign" and the file, which is therefore positional[2].
  if (arguments.positional.size() != 3) throw UsageError("net roster sign needs the file of the roster to sign");
  const std::optional<LeagueFile> league = readLeagueFile(context.folder);
  if (!league) throw ToolError("no " + std::string(leagueFileName) + " in " + context.folder.string());
  const std::optional<std::string> keyText = readWholeFile(league->secretKey());
  // An unreadable file and a line that is not secretKeySize bytes of hex both end as nullopt and
  // share one message.
  const std::optional<std::string> key = keyText ? bytesOfHex(keyLine(*keyText), secretKeySize) : std::nullopt;
  if (!key) throw ToolError("no secret key in " + league->secretKey().string() + " (net keygen makes it)");
  // The public key is worked out from the secret one, so a member board holding its own league.key
  // is stopped here, before it signs anything.
  if (publicKeyOf(*key) != league->coordinatorKey)
    throw ToolError(
        "league.key is not the coordinator's key named in league.cfg: only the coordinator signs the roster");
  const std::optional<std::string> text = readWholeFile(arguments.positional[2]);
  if (!text) throw ToolError("cannot read " + arguments.positional[2]);
  const std::string signedText = signedRoster(*text, *key);
  // The result is dropped: the call is there to throw when the text just signed would not pass as
  // this league's roster, before it replaces the old one.
  verifiedRoster(signedText, league->league, league->coordinatorKey);
  replaceFile(league->roster(), signedText, toolFileLocation);
  context.out << "Signed the roster into " << league->roster().string() << "; give this file to every board\n";
  return exitSuccess;
}

// Refusals go to the error stream in both output forms, so a script reading standard output still
// gets clean JSON. Refused events and busy links do not change the exit status, which stays
// exitSuccess.
int send(Context& context, const Arguments& arguments) {
  const SendReport report = sendChanges(membershipOf(context), timeNow(context.clock), arguments.has("--all"));
  for (const std::string& refusal : report.refused) context.err << "vinylorn-db: refused " << refusal << "\n";
  if (context.json) {
    context.out << json{{"events", report.events},
                        {"packets", report.packets},
                        {"refused", report.refused},
                        {"busy", report.busy}}
                       .dump()
                << "\n";
  } else {
    context.out << report.events << " events in " << report.packets.size() << " packets\n";
    for (const std::string& link : report.busy)
      context.out << "link " << link << " is busy: its packets go with the next send\n";
  }
  return exitSuccess;
}

// Refusals appear on the error stream alone, while quarantined packets are also in the JSON by
// name and in the text as a count. Neither makes the command fail.
int toss(Context& context) {
  const TossReport report = tossInbound(membershipOf(context), timeNow(context.clock));
  for (const std::string& refusal : report.refused) context.err << "vinylorn-db: refused " << refusal << "\n";
  for (const std::string& refused : report.quarantined) context.err << "vinylorn-db: quarantined " << refused << "\n";
  if (context.json) {
    context.out << json{{"packets", report.packets},
                        {"events", report.events},
                        {"forwarded", report.forwarded},
                        {"quarantined", report.quarantined}}
                       .dump()
                << "\n";
  } else {
    context.out << report.packets << " packets taken, " << report.events << " events, " << report.forwarded
                << " forwarded, " << report.quarantined.size() << " quarantined\n";
  }
  return exitSuccess;
}

// The ledger is read through settledLedger just as check does it, so the lines printed here and
// the comparison made on another board rest on the same kind of ledger.
int digest(Context& context) {
  const Membership membership = membershipOf(context);
  for (const std::string& line : digestLines(settledLedger(membership.league.folder, membership.league.ledger())))
    context.out << line << "\n";
  return exitSuccess;
}

// The words are "check" and the file, hence two. A difference is a result and not an error: it
// returns exitDamage without throwing, while an unreadable file throws.
int check(Context& context, const Arguments& arguments) {
  if (arguments.positional.size() != 2) throw UsageError("net check needs the file of another board's digest");
  const Membership membership = membershipOf(context);
  const std::optional<std::string> theirs = readWholeFile(arguments.positional[1]);
  if (!theirs) throw ToolError("cannot read " + arguments.positional[1]);
  return checkDigest(settledLedger(membership.league.folder, membership.league.ledger()), *theirs, context.out)
             ? exitSuccess
             : exitDamage;
}

}  // namespace

// A command with the wrong number of words matches no branch and reaches the last throw. "roster
// sign" and "check" are let through with any number, as they count for themselves and can name the
// file they lack.
int runNet(Context& context, const Arguments& arguments) {
  const std::vector<std::string>& words = arguments.positional;
  // This test must come first, because words[0] is read below and in the final message.
  if (words.empty()) throw UsageError("net needs keygen, roster sign, send, toss, status, digest or check");
  try {
    const std::string& what = words[0];
    if (what == "keygen" && words.size() == 1) return makeKeys(context);
    if (what == "roster" && words.size() >= 2 && words[1] == "sign") return signRoster(context, arguments);
    if (what == "send" && words.size() == 1) return send(context, arguments);
    if (what == "toss" && words.size() == 1) return toss(context);
    if (what == "status" && words.size() == 1) {
      printStatus(membershipOf(context), context.out);
      return exitSuccess;
    }
    if (what == "digest" && words.size() == 1) return digest(context);
    if (what == "check") return check(context, arguments);
  } catch (const LeagueError& error) {
    // runTool then reports it like any other failure of the tool, with exitFailure.
    throw ToolError(error.what());
  }
  throw UsageError("net " + words[0] + ": no such net command, or the wrong words after it");
}

}  // namespace vinylorn::dbtool
