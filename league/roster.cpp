/*
 * Reads, signs and verifies the roster text. parseRoster turns the lines before the signature into
 * a Roster, and signedRoster and verifiedRoster both cut the text with splitSignature, so that the
 * bytes signed and the bytes checked are the same. Verification goes from signature to parsing to
 * league name, and each failure is thrown.
 */
#include "league/roster.h"

#include "core/text.h"
#include "league/league_file.h"
#include "league/signing.h"

namespace vinylorn::league {
namespace {

constexpr std::string_view signatureWord = "signature ";

LeagueError badLine(int number, const std::string& why) {
  return LeagueError("roster line " + std::to_string(number) + ": " + why);
}

RosterBoard boardLine(std::string_view rest, int number) {
  const std::size_t addressEnd = rest.find(' ');
  const std::optional<FtnAddress> address = parseAddress(rest.substr(0, addressEnd));
  if (!address) throw badLine(number, "no address");
  rest = addressEnd == std::string_view::npos ? std::string_view() : rest.substr(addressEnd + 1);
  const std::size_t keyEnd = rest.find(' ');
  const std::optional<std::string> key = bytesOfHex(rest.substr(0, keyEnd), publicKeySize);
  if (!key) throw badLine(number, "no public key of 64 hex digits");
  // The name is optional and may contain blanks: it is all that follows the key. Without one the
  // board goes by its address.
  const std::string name = keyEnd == std::string_view::npos ? "" : trim(rest.substr(keyEnd + 1));
  return {*address, *key, name.empty() ? addressText(*address) : name};
}

// The text before its signature line, and the signature's hex digits.
std::pair<std::string_view, std::string_view> splitSignature(std::string_view text) {
  // The last signature line counts. The newline before it stays with the body (at + 1), because
  // the signature covers that byte too.
  const std::size_t at = text.rfind(std::string("\n") + std::string(signatureWord));
  if (at == std::string_view::npos)
    return startsWith(text, signatureWord) ? std::pair{std::string_view(), text.substr(signatureWord.size())}
                                           : std::pair{text, std::string_view()};
  return {text.substr(0, at + 1), text.substr(at + 1 + signatureWord.size())};
}

}  // namespace

const RosterBoard* Roster::find(const FtnAddress& address) const {
  for (const RosterBoard& board : boards)
    if (board.address == address) return &board;
  return nullptr;
}

Roster parseRoster(std::string_view text) {
  Roster roster;
  int number = 0;
  for (const std::string& raw : splitLines(text)) {
    ++number;
    const std::string line = trim(raw);
    if (line.empty()) continue;
    // The line is trimmed already, so "league " with no name has become "league" and ends in the
    // error below.
    if (startsWith(line, "league ")) {
      roster.league = trim(line.substr(7));
    } else if (startsWith(line, "board ")) {
      RosterBoard board = boardLine(std::string_view(line).substr(6), number);
      // Keeps addresses unique, so find, which returns the first match, has only one to return.
      if (roster.find(board.address)) throw badLine(number, addressText(board.address) + " twice");
      roster.boards.push_back(std::move(board));
    } else {
      throw badLine(number, "neither league nor board");
    }
  }
  if (roster.league.empty()) throw LeagueError("roster: no league line");
  return roster;
}

std::string signedRoster(std::string_view text, std::string_view secretKey) {
  std::string body(splitSignature(text).first);
  if (!body.empty() && body.back() != '\n') body += '\n';
  // Called only for its exceptions: a text that does not parse is not signed. A second, earlier
  // signature line left in the body fails here as well.
  parseRoster(body);
  return body + std::string(signatureWord) + hexText(signBytes(body, secretKey)) + "\n";
}

Roster verifiedRoster(std::string_view text, std::string_view league, std::string_view coordinatorKey) {
  const auto [body, signatureHex] = splitSignature(text);
  const std::optional<std::string> signature = bytesOfHex(keyLine(signatureHex), signatureSize);
  if (!signature) throw LeagueError("roster: no signature line");
  // Checked before parsing, so lines the coordinator did not sign are not interpreted.
  if (!signatureHolds(body, *signature, coordinatorKey))
    throw LeagueError("roster: the signature is not the coordinator's");
  Roster roster = parseRoster(body);
  // The signature shows who signed, not for which league, so the name is compared separately.
  if (roster.league != league)
    throw LeagueError("roster: of league \"" + roster.league + "\", not \"" + std::string(league) + "\"");
  return roster;
}

}  // namespace vinylorn::league
