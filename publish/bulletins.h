// The values the bulletin templates see: the top lists and the trivia
// champion, as CP437 texts; how each kind of bulletin writes them.
#pragma once

#include <string_view>

#include "publish/bulletin_template.h"
#include "publish/top_lists.h"

namespace vinylorn::publish {

// Fields: albums, comments, champion, score. Lists: newest, topRated,
// mostCommented, whose entries hold rank, number, title, artist, year,
// genre, stars, votes, average and comments.
TemplateValues bulletinValues(const TopLists& lists);

// For an output named NAME.html or NAME.htm: UTF-8 and HTML-escaped;
// for any other (.ans, .asc): code page 437 without terminal codes.
ValueWriter valueWriterFor(std::string_view outputName);

}  // namespace vinylorn::publish
