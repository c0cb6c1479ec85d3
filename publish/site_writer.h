// Every page of the site from a snapshot: the album pages, the search index
// and the top lists in one pass in record order, then the artist, genre and
// year pages from a compact index of (group, album number) pairs, reading
// each listed album again from the snapshot.
#pragma once

#include "publish/comment_index.h"
#include "publish/site_folder.h"
#include "publish/snapshot.h"

namespace vinylorn::publish {

void writeSite(const Snapshot& snapshot, const CommentIndex& comments, PageWriter& pages);

}  // namespace vinylorn::publish
