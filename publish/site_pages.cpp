/*
 * Builds the catalogue's HTML pages as strings, and the entries of the search index as JSON text;
 * nothing here writes to the disk. A page begins with pageStart, which opens the main element, and
 * ends with pageEnd, which closes it. The path functions serve both for naming pages and for
 * linking to them, so an album page and the page of its artist, genre or year agree without a
 * shared table. Small helpers such as field and link insert their arguments as they stand, so text
 * is escaped before it reaches them. ListPage alone keeps state between calls: construct it, add
 * the albums in order, then call finish once.
 */
#include "publish/site_pages.h"

#include <cstdio>
#include <functional>

#include "core/cp437.h"
#include "core/text.h"
#include "publish/comment_colours.h"
#include "publish/web_text.h"

namespace vinylorn::publish {
namespace {

// Page names for texts of any bytes: a hash of the group's key, so a name
// never depends on what a caller typed, and stays the same from run to run.
std::string hashName(std::string_view key) {
  // FNV-1a in 64 bits: a byte is mixed in with xor, then the hash is multiplied and wraps round as
  // unsigned arithmetic does. Links carry these names, so a change here renames the pages of
  // artists and genres.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : key) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed; that would
    // alter the upper bits of the hash and so the page name.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  // Sixteen hex digits, padded with zeros, and the closing null.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Both arguments go in unescaped, so title must already be HTML. root leads from the page's folder
// to the site's top: empty for a page at the top, ../ for one a folder below.
std::string pageStart(std::string_view title, std::string_view root) {
  const std::string r(root);
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>Vinylorn: " +
         std::string(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + r +
         "style.css\">\n</head>\n<body>\n<header><a class=\"board\" href=\"" + r +
         "index.html\">Vinylorn</a>\n<nav><a href=\"" + r + "artists.html\">Artists</a> <a href=\"" + r +
         "genres.html\">Genres</a> <a href=\"" + r + "years.html\">Years</a> <a href=\"" + r +
         "search.html\">Search</a></nav></header>\n<main>\n";
}

std::string pageEnd() {
  return "</main>\n<footer>The music database of the board's Vinylorn door.</footer>\n</body>\n</html>\n";
}

// The test keeps a negative count from becoming a huge size in the cast.
std::string starsText(int stars) { return stars > 0 ? std::string(static_cast<std::size_t>(stars), '*') : ""; }

std::string votesText(double votes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", votes);
  return text;
}

// Leaves the list item open, so that a caller can append its own text, such as a vote count,
// before closing it.
std::string albumLine(const ListedAlbum& album, std::string_view root) {
  std::string line = "<li><a href=\"" + std::string(root) + albumPath(album.number) + "\">" +
                     (album.title.empty() ? std::string("(no title)") : htmlText(album.title)) +
                     "</a> <span class=\"artist\">" + htmlText(album.artist) + "</span> <span class=\"year\">" +
                     std::to_string(album.year) + "</span>";
  if (album.stars > 0)
    line += " <span class=\"stars\" title=\"" + std::to_string(album.stars) + " of 5\">" + starsText(album.stars) +
            "</span>";
  return line;
}

using Extra = std::function<std::string(const ListedAlbum&)>;

std::string albumList(const std::vector<ListedAlbum>& albums, const Extra& extra) {
  std::string html = "<ol>\n";
  // These lists stand on the front page, so their links need no root. The text from extra lands
  // inside the item.
  for (const ListedAlbum& album : albums) html += albumLine(album, "") + extra(album) + "</li>\n";
  return html + "</ol>\n";
}

std::string noExtra(const ListedAlbum&) { return ""; }

std::string votesExtra(const ListedAlbum& album) {
  return " <span class=\"year\">(" + votesText(album.votes) + (album.votes == 1 ? " vote" : " votes") + ")</span>";
}

std::string commentsExtra(const ListedAlbum& album) {
  return " <span class=\"year\">(" + std::to_string(album.comments) + (album.comments == 1 ? " comment" : " comments") +
         ")</span>";
}

std::string section(std::string_view id, std::string_view heading, const std::vector<ListedAlbum>& albums,
                    const Extra& extra, std::string_view none) {
  std::string html = "<section id=\"" + std::string(id) + "\">\n<h2>" + std::string(heading) + "</h2>\n";
  // An empty list gives the sentence in none instead of a numbered list without items.
  html += albums.empty() ? "<p>" + std::string(none) + "</p>\n" : albumList(albums, extra);
  return html + "</section>\n";
}

std::string championSection(const Champion& champion) {
  std::string html = "<section id=\"trivia\">\n<h2>Music trivia champion</h2>\n<p>";
  if (champion.name.empty())
    html += "Nobody has played the trivia game yet.";
  else
    html +=
        "<span class=\"champion\">" + htmlText(champion.name) + "</span> with a score of " + htmlText(champion.score);
  return html + "</p>\n</section>\n";
}

// value is taken as HTML, so plain text must go through htmlText first.
std::string field(std::string_view name, const std::string& value) {
  return "<dt>" + std::string(name) + "</dt><dd>" + value + "</dd>\n";
}

// A page's name without its folder, for links between pages of one folder.
std::string lastPart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string link(const std::string& path, const std::string& text) {
  return "<a href=\"" + path + "\">" + text + "</a>";
}

// Works on the half-open range from first to last; equal pointers give a list without items. Blank
// entries inside the range are kept, so a later song keeps its number.
std::string entries(const char* tag, const std::string* first, const std::string* last) {
  std::string html = "<" + std::string(tag) + ">\n";
  for (const std::string* entry = first; entry != last; ++entry) html += "<li>" + htmlText(*entry) + "</li>\n";
  return html + "</" + tag + ">\n";
}

// The entries up to the last that is not blank, as the record page lists them.
template <std::size_t N>
const std::string* filledEnd(const std::array<std::string, N>& list) {
  // Just the tail is cut: for A, blank, B, blank, blank the end is 3, right after B, and the blank
  // in the middle stays. A list of nothing but blanks gives its own beginning.
  std::size_t end = N;
  while (end > 0 && trim(list[end - 1]).empty()) --end;
  // Points into the caller's array, so it must not be used once that record is gone.
  return list.data() + end;
}

std::string commentHtml(const CommentRecord& comment) {
  std::string html =
      "<article class=\"comment\">\n<h3 class=\"c9\">Comments by " + colourHtml(comment.authorName, 9) + "</h3>\n<pre>";
  const std::string* end = filledEnd(comment.lines);
  // Each line is coloured by a call of its own with base 15, so no colour is handed on from the
  // line before.
  for (const std::string* line = comment.lines.data(); line != end; ++line) html += colourHtml(*line, 15) + "\n";
  return html + "</pre>\n</article>\n";
}

}  // namespace

std::string groupKey(std::string_view text) { return upperCase(trim(text)); }
std::string albumPath(std::int32_t number) { return "album/" + std::to_string(number) + ".html"; }
// Hashing the group key instead of the text as typed makes "Abba" and " ABBA " lead to one page,
// in step with the grouping in GroupIndex, which uses the same key.
std::string artistPath(std::string_view artist) { return "artist/" + hashName(groupKey(artist)) + ".html"; }
std::string genrePath(std::string_view genre) { return "genre/" + hashName(groupKey(genre)) + ".html"; }
std::string yearPath(std::int16_t year) { return "year/" + std::to_string(year) + ".html"; }

std::string colourHtml(std::string_view text, int base) {
  std::string html;
  // Trimming comes after the terminal codes are taken out, so blanks that stood before a code at
  // the end of the line go too.
  for (const ColourRun& run : colourRuns(trimRight(withoutTerminalCodes(text)), base)) {
    const std::string escaped = htmlEscapeUtf8(cp437::toUtf8(run.text));
    // Text in the base colour goes in bare and leaves its look to the element around it.
    if (run.colour == base && !run.blinks) {
      html += escaped;
      continue;
    }
    // Blinking text in colour 12 gets the classes c12 and blink. Blinking text in the base colour
    // also comes here, since it needs the second class.
    html += "<span class=\"c" + std::to_string(run.colour) + (run.blinks ? " blink" : "") + "\">" + escaped + "</span>";
  }
  return html;
}

std::string indexPage(const TopLists& lists) {
  std::string html = pageStart("The music database", "");
  html += "<h1>The music database</h1>\n<p>" + std::to_string(lists.albums) + " albums, " +
          std::to_string(lists.comments) + " comments.</p>\n";
  html += section("newest", "Newest listings", lists.newest, noExtra, "No albums are listed yet.");
  html += section("top-rated", "Top rated", lists.topRated, votesExtra, "No album has been rated yet.");
  html += section("most-commented", "Most commented", lists.mostCommented, commentsExtra, "No album has comments yet.");
  html += championSection(lists.champion);
  return html + pageEnd();
}

std::string albumPage(std::int32_t number, const MusicRecord& record, const std::vector<CommentRecord>& comments) {
  // Escaped once here, because the page title and the heading both take HTML.
  const std::string title = trim(record.title).empty() ? std::string("(no title)") : htmlText(record.title);
  // Album pages lie in the album folder, hence ../ here and before the group paths below.
  std::string html = pageStart(title, "../");
  html += "<h1>" + title + "</h1>\n<dl>\n";
  html += field("Record", std::to_string(number));
  html += field("Artist", link("../" + artistPath(record.artist), htmlText(record.artist)));
  html += field("Year", link("../" + yearPath(record.releaseYear), std::to_string(record.releaseYear)));
  html += field("Genre", link("../" + genrePath(record.genre), htmlText(record.genre)));
  html += field("Running time", htmlText(record.runningTime));
  const int stars = starsOf(record);
  // Three votes adding up to 13 average 4.33, which shows as four stars and "(3 votes)".
  html += field("Rating", record.ratingCount > 0
                              ? "<span class=\"stars\">" + starsText(stars) + "</span> (" +
                                    votesText(record.ratingCount) + (record.ratingCount == 1 ? " vote)" : " votes)")
                              : std::string("no votes yet"));
  html += "</dl>\n<h2>Performers</h2>\n" + entries("ul", record.performers.data(), filledEnd(record.performers));
  html += "<h2>Songs</h2>\n" + entries("ol", record.songs.data(), filledEnd(record.songs));
  html += "<h2>Comments</h2>\n";
  if (comments.empty()) html += "<p>No comments yet.</p>\n";
  for (const CommentRecord& comment : comments) html += commentHtml(comment);
  return html + pageEnd();
}

// Page 3 of year/1985.html is year/1985-3.html, while page 1 is the path itself. The path must
// contain a dot, or substr(dot) throws std::out_of_range.
std::string continuedPath(const std::string& path, std::size_t page) {
  if (page <= 1) return path;
  const std::size_t dot = path.rfind('.');
  return path.substr(0, dot) + "-" + std::to_string(page) + path.substr(dot);
}

// The list's start value carries the numbering over from page to page: with 500 albums a page, the
// second begins at 501.
ListPage::ListPage(std::string_view heading, std::string_view root, std::size_t first)
    : root_(root),
      html_(pageStart(heading, root) + "<h1>" + std::string(heading) + "</h1>\n<ol start=\"" + std::to_string(first) +
            "\">\n") {}

void ListPage::add(const ListedAlbum& album) { html_ += albumLine(album, root_) + "</li>\n"; }

std::string ListPage::finish(const std::string& previous, const std::string& next) {
  html_ += "</ol>\n";
  if (!previous.empty() || !next.empty()) {
    html_ += "<p>";
    // The pages of one group share a folder, so the bare file name is enough for the link.
    if (!previous.empty()) html_ += link(lastPart(previous), "Previous page");
    if (!previous.empty() && !next.empty()) html_ += " ";
    if (!next.empty()) html_ += link(lastPart(next), "Next page");
    html_ += "</p>\n";
  }
  // Moves the text out, so neither add nor finish may be called afterwards.
  return std::move(html_) + pageEnd();
}

std::string groupsPage(std::string_view heading, const std::vector<GroupLink>& groups) {
  std::string html = pageStart(heading, "") + "<h1>" + std::string(heading) + "</h1>\n<ul>\n";
  // Groups appear in the order given; sorting them is the caller's work. Their paths need no
  // prefix, as this page lies at the site's top.
  for (const GroupLink& group : groups)
    html += "<li>" + link(group.path, trim(group.name).empty() ? std::string("(none)") : htmlText(group.name)) +
            " <span class=\"year\">(" + std::to_string(group.albums) + ")</span></li>\n";
  return html + "</ul>\n" + pageEnd();
}

std::string searchPage() {
  // The form starts hidden, so a browser without scripts shows the noscript text and no dead form.
  // The script element stands after the form, the status line and the results, so they exist by
  // the time it runs.
  return pageStart("Search", "") +
         "<h1>Search</h1>\n"
         "<form id=\"search\" hidden><label for=\"words\">Title, artist or song:</label><br>\n"
         "<input type=\"search\" id=\"words\" autocomplete=\"off\"> <button type=\"submit\">Find</button></form>\n"
         "<noscript><p>The search runs in the browser and needs JavaScript; the lists of artists, genres and "
         "years work without it.</p></noscript>\n"
         "<p id=\"status\" role=\"status\"></p>\n<ol id=\"results\"></ol>\n"
         "<script src=\"search.js\"></script>\n" +
         pageEnd();
}

// The first entry opens the outer array and later ones begin with the comma that parts them from
// the one before, so entries can be streamed without knowing which is last. The caller must write
// the closing bracket.
std::string searchEntry(std::int32_t number, const MusicRecord& record, bool first) {
  std::string entry = std::string(first ? "[\n" : ",\n") + "[" + std::to_string(number) + ",\"" +
                      jsonText(record.title) + "\",\"" + jsonText(record.artist) + "\",[";
  const std::string* end = filledEnd(record.songs);
  for (const std::string* song = record.songs.data(); song != end; ++song)
    entry += std::string(song == record.songs.data() ? "" : ",") + "\"" + jsonText(*song) + "\"";
  return entry + "]]";
}

}  // namespace vinylorn::publish
