// What travels between boards: every change of the music database as an
// event with league-wide names. An album's global id is its origin board's
// address and a serial of that board ("21:1/200#17"); a caller is their name
// on their board.
//
// One event a line, fields parted by "|"; text fields lose their fill blanks
// and carry bytes below 32, from 127 on, "|" and "%" as "%XX":
//   A|album|version|title|artist|year|genre|time|10 performers|20 songs
//   R|album|board                    removal by the board
//   V|album|board|caller|rating      a vote, rating 1 to 5
//   C|album|board|caller|5 lines     a comment
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "league/address.h"
#include "records/music_record.h"

namespace vinylorn::league {

enum class EventKind { Album, Removal, Vote, Comment };

struct Event {
  EventKind kind = EventKind::Album;
  std::string album{};                 // global id
  std::string board{};                 // the acting board's address (removal, vote, comment)
  std::string caller{};                // vote, comment: upper case, no fill blanks
  int rating = 0;                      // vote
  std::uint32_t version = 0;           // album: 1 when listed, one more for each edit
  std::string fields{};                // album: its texts and year as albumFields gives them
  std::array<std::string, 5> lines{};  // comment, without fill blanks
  bool operator==(const Event&) const = default;
};

std::string encodeEvent(const Event& event);
// nullopt for a line that is no event.
std::optional<Event> decodeEvent(std::string_view line);

// An album's texts and year, the part of a music record that only its
// origin board changes, in the form the events carry ("|"-parted).
std::string albumFields(const MusicRecord& record);
// The record of those fields, without votes; nullopt for fields that are
// none (a line that lies about its fields).
std::optional<MusicRecord> recordOfFields(std::string_view fields);

std::string globalId(const FtnAddress& origin, std::uint64_t serial);
// The origin board of a global id; nullopt for an id that is none.
std::optional<FtnAddress> originOf(std::string_view album);

}  // namespace vinylorn::league
