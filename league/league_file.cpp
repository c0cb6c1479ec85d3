/*
 * Turns the text of league.cfg into a LeagueFile or stops at the first fault with a LeagueError.
 * The work goes in two passes: readSettings collects the lines into a map and refuses unknown or
 * repeated keys, then parseLeagueFile fetches, checks and converts each value. The map keeps the
 * line number beside the value, so a fault found in the second pass can still be reported with its
 * line.
 */
#include "league/league_file.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "core/text.h"
#include "league/signing.h"
#include "platform/files.h"

namespace vinylorn::league {
namespace {

using Settings = std::map<std::string, std::pair<std::string, int>>;  // key -> value, line

Settings readSettings(const std::string& text) {
  static const char* known[] = {"league",   "address", "role",    "coordinator", "coordinator-key",
                                "outbound", "inbound", "flavour", "hop-limit"};
  Settings settings;
  int number = 0;
  for (const std::string& raw : splitLines(text)) {
    ++number;
    // The comment is cut off before anything else is looked at, so no value can contain a "#", not
    // even a folder name. Without one, find gives npos and substr keeps the whole line.
    const std::string line = trim(raw.substr(0, raw.find('#')));
    if (line.empty()) continue;
    // Only the first "=" splits the line; later ones stay in the value.
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
      throw LeagueError("league.cfg line " + std::to_string(number) + ": no \"key = value\"");
    const std::string key = trim(line.substr(0, equals));
    // A new setting has to be added to the list above as well, or its line is refused here before
    // parseLeagueFile can ask for it.
    if (std::find(std::begin(known), std::end(known), key) == std::end(known))
      throw LeagueError("league.cfg line " + std::to_string(number) + ": unknown key \"" + key + "\"");
    if (settings.count(key)) throw LeagueError("league.cfg line " + std::to_string(number) + ": " + key + " again");
    settings[key] = {trim(line.substr(equals + 1)), number};
  }
  return settings;
}

// A key with nothing after its "=" counts as missing. The result refers into the map, so the
// settings must outlive it.
const std::pair<std::string, int>& required(const Settings& settings, const char* key) {
  const auto found = settings.find(key);
  if (found == settings.end() || found->second.first.empty()) throw LeagueError(std::string("league.cfg: no ") + key);
  return found->second;
}

LeagueError badValue(const std::pair<std::string, int>& setting, const std::string& why) {
  return LeagueError("league.cfg line " + std::to_string(setting.second) + ": \"" + setting.first + "\" " + why);
}

FtnAddress addressSetting(const Settings& settings, const char* key) {
  const auto& setting = required(settings, key);
  const std::optional<FtnAddress> address = parseAddress(setting.first);
  if (!address) throw badValue(setting, "is no address zone:net/node[.point]");
  return *address;
}

std::filesystem::path folderSetting(const std::filesystem::path& folder, const Settings& settings, const char* key) {
  const std::filesystem::path path = required(settings, key).first;
  return path.is_absolute() ? path : folder / path;
}

}  // namespace

LeagueFile parseLeagueFile(const std::filesystem::path& folder, const std::string& text) {
  const Settings settings = readSettings(text);
  LeagueFile file;
  file.folder = folder;
  const auto& league = required(settings, "league");
  // Counted in bytes, to fit the 32-byte league field of a packet header, where putText throws on
  // anything longer.
  if (league.first.size() > leagueNameWidth) throw badValue(league, "is longer than 32 characters");
  file.league = league.first;
  file.address = addressSetting(settings, "address");
  file.coordinator = addressSetting(settings, "coordinator");
  const auto& role = required(settings, "role");
  if (role.first != "member" && role.first != "coordinator") throw badValue(role, "is neither member nor coordinator");
  file.role = role.first == "coordinator" ? Role::Coordinator : Role::Member;
  // Refuses both mismatches: a member under the coordinator's address and a coordinator under
  // another one.
  if ((file.role == Role::Coordinator) != (file.address == file.coordinator))
    throw LeagueError("league.cfg: the coordinator's address and this board's role disagree");
  const auto& key = required(settings, "coordinator-key");
  const std::optional<std::string> keyBytes = bytesOfHex(key.first, publicKeySize);
  if (!keyBytes) throw badValue(key, "is no public key of 64 hex digits");
  file.coordinatorKey = *keyBytes;
  file.outbound = folderSetting(folder, settings, "outbound");
  file.inbound = folderSetting(folder, settings, "inbound");
  // Optional, so a missing key keeps the default of LeagueFile; a key with an empty value is
  // present and is refused.
  if (const auto flavour = settings.find("flavour"); flavour != settings.end()) {
    if (flavour->second.first != "normal" && flavour->second.first != "crash")
      throw badValue(flavour->second, "is neither normal nor crash");
    file.flowExtension = flavour->second.first == "crash" ? ".clo" : ".flo";
  }
  if (const auto hops = settings.find("hop-limit"); hops != settings.end()) {
    const std::string& value = hops->second.first;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), file.hopLimit);
    // The end check refuses trailing text: "2x" parses as 2 but stops before the "x". An empty
    // value or "+2" already fails in from_chars.
    if (error != std::errc() || end != value.data() + value.size() || file.hopLimit < 1 || file.hopLimit > 8)
      throw badValue(hops->second, "is no hop limit from 1 to 8");
  }
  return file;
}

std::optional<LeagueFile> readLeagueFile(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / leagueFileName;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  const std::optional<std::string> text = readWholeFile(path);
  // A file that is there but unreadable must not look like nullopt, which tells the caller that
  // the board is in no league.
  if (!text) throw LeagueError("cannot read " + path.string());
  return parseLeagueFile(folder, *text);
}

}  // namespace vinylorn::league
