/*
 * Turns the top lists into the strings a template can name, and chooses how those strings are
 * written for each kind of output. The values are built once, without regard to the output, and
 * the function chosen from the output's name converts them later, so one set serves HTML and board
 * files alike.
 */
#include "publish/bulletins.h"

#include <cstdio>

#include "core/text.h"
#include "publish/web_text.h"

namespace vinylorn::publish {
namespace {

std::string fixed(double value, int decimals) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::vector<TemplateValues> entries(const std::vector<ListedAlbum>& albums) {
  std::vector<TemplateValues> list;
  for (const ListedAlbum& album : albums) {
    // The size is read before the entry is added, so the first album gets rank 1. A stars value of
    // 4 becomes "****".
    list.push_back({{{"rank", std::to_string(list.size() + 1)},
                     {"number", std::to_string(album.number)},
                     {"title", album.title},
                     {"artist", album.artist},
                     {"year", std::to_string(album.year)},
                     {"genre", album.genre},
                     {"stars", std::string(static_cast<std::size_t>(album.stars), '*')},
                     {"votes", fixed(album.votes, 0)},
                     {"average", fixed(album.average, 2)},
                     {"comments", std::to_string(album.comments)}},
                    {}});
  }
  return list;
}

}  // namespace

TemplateValues bulletinValues(const TopLists& lists) {
  // An empty champion name stands for no champion, and then the name and the score both fall back,
  // to "No One" and "0".
  const bool played = !lists.champion.name.empty();
  return {{{"albums", std::to_string(lists.albums)},
           {"comments", std::to_string(lists.comments)},
           {"champion", played ? lists.champion.name : std::string("No One")},
           {"score", played ? lists.champion.score : std::string("0")}},
          {{"newest", entries(lists.newest)},
           {"topRated", entries(lists.topRated)},
           {"mostCommented", entries(lists.mostCommented)}}};
}

ValueWriter valueWriterFor(std::string_view outputName) {
  const std::string name = lowerCase(outputName);
  if (endsWith(name, ".html") || endsWith(name, ".htm")) return [](std::string_view value) { return htmlText(value); };
  return [](std::string_view value) { return withoutTerminalCodes(value); };
}

}  // namespace vinylorn::publish
