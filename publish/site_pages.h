// The pages of the web catalogue as HTML text. Every stored text passes
// through htmlText (or colourHtml for comments) on its way in; our own words
// are plain ASCII. Links are relative, so the site works from any folder of
// a web server and straight from the disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "publish/top_lists.h"
#include "records/comments.h"
#include "records/music_record.h"

namespace vinylorn::publish {

// The page names, relative to the site's top.
std::string albumPath(std::int32_t number);
std::string artistPath(std::string_view artist);
std::string genrePath(std::string_view genre);
std::string yearPath(std::int16_t year);
// The key albums of one artist or genre share: trimmed, a..z upper-cased.
std::string groupKey(std::string_view text);

std::string indexPage(const TopLists& lists);
std::string albumPage(std::int32_t number, const MusicRecord& record, const std::vector<CommentRecord>& comments);

// A page listing albums (of an artist, a genre or a year), made a row at a
// time so a long list is never held as records. A group longer than
// pageAlbums goes on over pages NAME-2.html, NAME-3.html, ...
inline constexpr std::size_t pageAlbums = 500;
std::string continuedPath(const std::string& path, std::size_t page);

class ListPage {
 public:
  // heading is HTML; first is the number of the page's first album in the group.
  ListPage(std::string_view heading, std::string_view root, std::size_t first);
  void add(const ListedAlbum& album);
  // previous and next: the neighbouring pages' names, empty for none.
  std::string finish(const std::string& previous, const std::string& next);

 private:
  std::string root_;
  std::string html_;
};

// The artists, genres or years, each with its page and album count.
struct GroupLink {
  std::string name;  // CP437
  std::string path;
  std::int64_t albums = 0;
};
std::string groupsPage(std::string_view heading, const std::vector<GroupLink>& groups);

std::string searchPage();
// search.json: an array of [number, title, artist, [songs...]], a line each.
std::string searchEntry(std::int32_t number, const MusicRecord& record, bool first);

// A comment line's colour codes as spans of the palette's classes.
std::string colourHtml(std::string_view text, int base);

std::string_view styleSheet();
std::string_view searchScript();

}  // namespace vinylorn::publish
