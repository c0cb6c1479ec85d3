// The style sheet and the search script the site ships with every page.
#include "publish/site_pages.h"

namespace vinylorn::publish {

// Holds the site's style sheet and search script as constant text, so the views returned stay
// valid for the whole run. Both are raw string literals, which a closing parenthesis followed
// directly by a double quote would end early. In the style sheet, classes c0 to c15 give the
// sixteen PC colours by number, so a colour in a comment maps straight to a class. A blinking
// stretch is shown for half a second and hidden for the next half while keeping its place in the
// line, and it stays steady for visitors who ask for reduced motion.
std::string_view styleSheet() {
  return R"(/* The PC's sixteen colours on black, in the board's own monospace. */
:root { color-scheme: dark; }
body { margin: 0; background: #000; color: #aaa; font: 16px/1.45 "DejaVu Sans Mono", "Cascadia Mono", Consolas, monospace; }
header, main, footer { max-width: 60rem; margin: 0 auto; padding: 0.5rem 1rem; }
header { border-bottom: 2px solid #0000aa; }
header .board { color: #ffff55; font-weight: bold; text-decoration: none; margin-right: 1rem; }
nav { display: inline; }
nav a { color: #55ffff; margin-right: 0.8rem; white-space: nowrap; }
a { color: #55ff55; }
a:visited { color: #00aa00; }
h1 { color: #ffff55; font-size: 1.3rem; overflow-wrap: anywhere; }
h2 { color: #55ffff; font-size: 1.1rem; background: #0000aa; padding: 0 0.4rem; }
h3 { font-size: 1rem; overflow-wrap: anywhere; }
ol, ul { padding-left: 2.2rem; }
li { margin: 0.2rem 0; overflow-wrap: anywhere; }
.artist { color: #55ffff; }
.year { color: #aaa; }
.stars { color: #ffff55; white-space: pre; }
.champion { color: #ff55ff; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 0.1rem 1rem; }
dt { color: #aaaaaa; }
dd { margin: 0; color: #55ff55; overflow-wrap: anywhere; }
.comment { border-left: 3px solid #5555ff; padding-left: 0.6rem; margin: 1rem 0; }
.comment pre { margin: 0; white-space: pre-wrap; overflow-wrap: anywhere; font: inherit; color: #fff; }
button { font: inherit; background: #0000aa; color: #ffff55; border: 1px solid #5555ff; padding: 0.3rem 0.8rem; }
input[type=search] { font: inherit; background: #000; color: #fff; border: 1px solid #5555ff; width: 100%; max-width: 30rem; box-sizing: border-box; padding: 0.3rem; }
footer { color: #555; border-top: 2px solid #0000aa; font-size: 0.85rem; }
.c0 { color: #000; } .c1 { color: #0000aa; } .c2 { color: #00aa00; } .c3 { color: #00aaaa; }
.c4 { color: #aa0000; } .c5 { color: #aa00aa; } .c6 { color: #aa5500; } .c7 { color: #aaaaaa; }
.c8 { color: #555555; } .c9 { color: #5555ff; } .c10 { color: #55ff55; } .c11 { color: #55ffff; }
.c12 { color: #ff5555; } .c13 { color: #ff55ff; } .c14 { color: #ffff55; } .c15 { color: #ffffff; }
.blink { animation: blink 1s steps(1) infinite; }
@keyframes blink { 50% { visibility: hidden; } }
@media (prefers-reduced-motion: reduce) { .blink { animation: none; } }
@media (max-width: 30rem) { body { font-size: 14px; } dl { grid-template-columns: 1fr; } dd { margin-bottom: 0.3rem; } }
)";
}

// The script needs a page with the elements search, words, results and status, placed beside
// search.json and the album folder because its addresses are relative. Each entry of the index is
// read as number, title, artist and songs. Every typed word must occur somewhere in these texts,
// in any order and ignoring case: "red moon" finds the title "Red Sky" with a song "Moonlight".
// The count covers all matches, but only the first 200 are listed. Words typed before the index
// arrives are searched once it has loaded, through the second call of show.
std::string_view searchScript() {
  return R"(// Searches titles, artists and songs in search.json as the visitor types.
// Results are built as elements with textContent: no stored text is ever
// read as markup.
"use strict";
(function () {
  const form = document.getElementById("search");
  const box = document.getElementById("words");
  const results = document.getElementById("results");
  const status = document.getElementById("status");
  let albums = null;

  function matches(album, words) {
    const text = [album[1], album[2]].concat(album[3]).join("\n").toLowerCase();
    return words.every(function (word) { return text.includes(word); });
  }

  function show() {
    const words = box.value.toLowerCase().split(/\s+/).filter(Boolean);
    results.replaceChildren();
    if (!albums || words.length === 0) { status.textContent = ""; return; }
    const found = albums.filter(function (album) { return matches(album, words); });
    status.textContent = found.length + (found.length === 1 ? " album" : " albums");
    for (const album of found.slice(0, 200)) {
      const item = document.createElement("li");
      const link = document.createElement("a");
      link.href = "album/" + album[0] + ".html";
      link.textContent = album[1];
      const artist = document.createElement("span");
      artist.className = "artist";
      artist.textContent = " " + album[2];
      item.append(link, artist);
      results.append(item);
    }
  }

  form.addEventListener("submit", function (event) { event.preventDefault(); show(); });
  box.addEventListener("input", show);
  form.hidden = false;
  fetch("search.json").then(function (reply) { return reply.json(); }).then(function (data) {
    albums = data;
    show();
  }).catch(function () { status.textContent = "The search index could not be read."; });
})();
)";
}

}  // namespace vinylorn::publish
