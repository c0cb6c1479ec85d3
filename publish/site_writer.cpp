/*
 * Writes the whole site through a PageWriter, reading the albums from the snapshot's copy.
 * writeSite first puts out the fixed files, then writeAlbums decodes the records in number order
 * and feeds each one to its album page, the search index, the top lists and the three GroupIndex
 * objects. Those indexes keep no records, just group ids and album numbers, so their write step
 * reads the albums again to fill the list pages. It must therefore run after the pass, while the
 * snapshot's files still exist.
 */
#include "publish/site_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <unordered_map>

#include "core/text.h"
#include "publish/site_pages.h"
#include "publish/top_lists.h"
#include "publish/web_text.h"
#include "records/music_record.h"

namespace vinylorn::publish {
namespace {

// One way of grouping albums: by artist, by genre or by year.
struct Grouping {
  const char* page;                                     // the page listing the groups
  const char* heading;                                  // of that page
  std::function<std::string(const MusicRecord&)> key;   // groups and orders
  std::function<std::string(const MusicRecord&)> name;  // CP437, shown
  std::function<std::string(const MusicRecord&)> path;
  std::function<std::string(const std::string&)> title;  // of a group's page, from its escaped name
};

// The groups seen so far and the (group, album) pairs, eight bytes an album.
class GroupIndex {
 public:
  explicit GroupIndex(const Grouping& grouping) : grouping_(grouping) {}
  void add(std::int32_t number, const MusicRecord& record) {
    const std::string key = grouping_.key(record);
    // An id is the group's position in groups_: the keys A, B, A get 0, 1, 0. For a known key
    // try_emplace changes nothing and returns the id already stored.
    const auto [found, isNew] = ids_.try_emplace(key, static_cast<std::uint32_t>(groups_.size()));
    // Name and path come from the first album seen: with Abba in record 3 and ABBA in record 9,
    // the group is shown as Abba. So equal keys must give equal paths.
    if (isNew) groups_.push_back({key, grouping_.name(record), grouping_.path(record), 0});
    ++groups_[found->second].albums;
    members_.push_back({found->second, number});
  }
  void write(const MusicFile& music, const CommentIndex& comments, PageWriter& pages);

 private:
  struct Group {
    std::string key, name, path;
    std::int64_t albums;
  };
  struct Member {
    std::uint32_t group;
    std::int32_t number;
    bool operator<(const Member& other) const {
      return group != other.group ? group < other.group : number < other.number;
    }
  };
  // Held by reference, so the grouping must outlive the index; the static table in groupings()
  // does.
  const Grouping& grouping_;
  std::unordered_map<std::string, std::uint32_t> ids_;
  std::vector<Group> groups_;
  std::vector<Member> members_;
};

void GroupIndex::write(const MusicFile& music, const CommentIndex& comments, PageWriter& pages) {
  // Sorting brings the albums of a group together in number order, so one iterator can walk
  // through them all. The outer loop has no step of its own because the innermost one advances it.
  std::sort(members_.begin(), members_.end());
  for (auto member = members_.begin(); member != members_.end();) {
    const Group& group = groups_[member->group];
    // Rounds up: 500 albums make one page, 501 make two. add raises albums once for each pair it
    // stores, so these pages take in the whole group.
    const std::size_t pageCount = (static_cast<std::size_t>(group.albums) + pageAlbums - 1) / pageAlbums;
    for (std::size_t n = 1; n <= pageCount; ++n) {
      ListPage page(grouping_.title(group.name), "../", (n - 1) * pageAlbums + 1);
      // A page ends when it is full, when the pairs run out or when the next group starts.
      for (std::size_t i = 0; i < pageAlbums && member != members_.end() && &groups_[member->group] == &group;
           ++i, ++member)
        page.add(listedAlbum(member->number, music.readRecord(member->number), comments.countOn(member->number)));
      pages.write(continuedPath(group.path, n), page.finish(n > 1 ? continuedPath(group.path, n - 1) : "",
                                                            n < pageCount ? continuedPath(group.path, n + 1) : ""));
    }
  }
  members_ = {};
  std::vector<const Group*> ordered;
  for (const Group& group : groups_) ordered.push_back(&group);
  // Ordering by key instead of the shown name keeps upper and lower case from splitting the
  // artists and genres, and puts the years in number order.
  std::sort(ordered.begin(), ordered.end(), [](const Group* a, const Group* b) { return a->key < b->key; });
  std::vector<GroupLink> links;
  for (const Group* group : ordered) links.push_back({group->name, group->path, group->albums});
  pages.write(grouping_.page, groupsPage(grouping_.heading, links));
}

std::string yearKey(const MusicRecord& record) {
  char key[8];
  // Adding 32768 maps the 16-bit years to 0..65535, written as five digits with leading zeros, so
  // that text order is number order: -1 gives 32767 and 1985 gives 34753.
  std::snprintf(key, sizeof key, "%05d", record.releaseYear + 32768);
  return key;
}

// Takes the name unescaped and escapes it here, since ListPage expects its heading as HTML; before
// goes in as it is.
std::string htmlTitle(const char* before, const std::string& name) {
  return before + (name.empty() ? std::string("(none)") : htmlText(name));
}

const std::vector<Grouping>& groupings() {
  static const std::vector<Grouping> table = {
      {"artists.html", "Artists", [](const MusicRecord& r) { return groupKey(r.artist); },
       [](const MusicRecord& r) { return trim(r.artist); }, [](const MusicRecord& r) { return artistPath(r.artist); },
       [](const std::string& name) { return htmlTitle("Albums by ", name); }},
      {"genres.html", "Genres", [](const MusicRecord& r) { return groupKey(r.genre); },
       [](const MusicRecord& r) { return trim(r.genre); }, [](const MusicRecord& r) { return genrePath(r.genre); },
       [](const std::string& name) { return htmlTitle("Genre: ", name); }},
      {"years.html", "Years", yearKey, [](const MusicRecord& r) { return std::to_string(r.releaseYear); },
       [](const MusicRecord& r) { return yearPath(r.releaseYear); },
       [](const std::string& name) { return htmlTitle("Albums of ", name); }},
  };
  return table;
}

// The album pages, search.json and the top lists, in one pass.
TopLists writeAlbums(const Snapshot& snapshot, const MusicFile& music, const CommentIndex& comments, PageWriter& pages,
                     std::vector<GroupIndex>& groups) {
  const std::string searchIndex = "search.json";
  // Filled entry by entry during the pass instead of being held whole for pages.write; the call of
  // written below reports the file to the page writer.
  std::ofstream search(pages.pathOf(searchIndex), std::ios::binary | std::ios::trunc);
  MusicScan scan(music, snapshot.albums);
  TopListBuilder lists;
  for (std::int32_t k = 1; k <= snapshot.albums; ++k) {
    const MusicRecord record = decodeMusicRecord(scan.record(k));
    const std::vector<CommentRecord> shown = comments.commentsOn(k);
    pages.write(albumPath(k), albumPage(k, record, shown));
    search << searchEntry(k, record, k == 1);
    lists.add(listedAlbum(k, record, static_cast<std::int64_t>(shown.size())));
    for (GroupIndex& group : groups) group.add(k, record);
  }
  // Without albums no entry has opened the array, so both brackets are written here.
  search << (snapshot.albums == 0 ? "[]\n" : "\n]\n");
  // Flushing first lets a failure to write buffered data show in the check; an earlier failure is
  // still set in the stream.
  search.flush();
  if (!search) throw PublishError("cannot write " + pages.pathOf(searchIndex).string());
  search.close();
  pages.written(searchIndex);
  return lists.finish(snapshot);
}

}  // namespace

void writeSite(const Snapshot& snapshot, const CommentIndex& comments, PageWriter& pages) {
  pages.write("style.css", styleSheet());
  pages.write("search.js", searchScript());
  pages.write("search.html", searchPage());
  const MusicFile music(snapshot.folder);
  std::vector<GroupIndex> groups;
  for (const Grouping& grouping : groupings()) groups.emplace_back(grouping);
  const TopLists lists = writeAlbums(snapshot, music, comments, pages, groups);
  for (GroupIndex& group : groups) group.write(music, comments, pages);
  pages.write("index.html", indexPage(lists));
}

}  // namespace vinylorn::publish
