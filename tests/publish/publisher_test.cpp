/*
 * Publishes a small door folder into a site and checks the files that result. publishSite writes
 * each version to its own numbered folder beside the site path, which is a symbolic link to the
 * current one. An incremental run links unchanged pages from the version before and writes the
 * others anew, so the tests compare file identity as well as content. Failed runs must leave the
 * link and its pages as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "publish/publisher.h"
#include "publish/site_pages.h"
#include "publish/snapshot.h"
#include "records/comments.h"
#include "records/music_record.h"
#include "records/ratings.h"
#include "testkit/temp_dir.h"
#include "tests/records/record_fixture.h"

namespace vinylorn::publish {
namespace {

namespace fs = std::filesystem;
using testing::musicRecord;
using testing::TempDir;

// A door folder of four albums, two by one artist, and a comment.
struct Board {
  // Must stay the first member: door and site are initialised from it, and members are built in
  // the order they are declared.
  TempDir temp;
  fs::path door = temp / "door";
  fs::path site = temp / "site";

  Board() {
    fs::create_directory(door);
    MusicFile music(door);
    music.appendRecord(musicRecord("Blue", "Joni Mitchell", 1971, "Folk"));
    music.appendRecord(musicRecord("Court and Spark", "Joni Mitchell", 1974, "Folk"));
    music.appendRecord(musicRecord("Rumours", "Fleetwood Mac", 1977, "Rock"));
    music.appendRecord(musicRecord("Tusk", "Fleetwood Mac", 1979, "Rock"));
    CommentRecord comment;
    comment.authorName = "ANN";
    comment.lines[0] = "Lovely.";
    storeComment(door, shown(4), comment);
  }
  // Opens the music file again on each call, so it sees records appended since. Record numbers
  // start at 1: shown(4) is Tusk, the last of the four.
  ShownRecord shown(std::int32_t k) const {
    const MusicFile music(door);
    return {music.identity(), k, music.readRecord(k)};
  }
  void vote(std::int32_t k, const char* caller, int rating) const { storeVote(door, shown(k), caller, rating); }
  std::string page(const std::string& name) const { return temp.read("site/" + name); }
};

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The pages of version after that are no link to the same page of version
// before: those written anew.
std::vector<std::string> writtenAnew(const fs::path& before, const fs::path& after) {
  std::vector<std::string> written;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(after)) {
    if (!entry.is_regular_file()) continue;
    const fs::path page = fs::relative(entry.path(), after);
    // Passing an error code keeps equivalent from throwing for a page the older version lacks; it
    // then returns false and the page counts as written.
    std::error_code missing;
    // A kept page is the same file under two names, which equivalent recognises. Comparing content
    // would miss a page that was rewritten with identical text.
    if (!fs::equivalent(before / page, entry.path(), missing)) written.push_back(page.string());
  }
  // Directory iteration has no fixed order, so the names are sorted to compare with the expected
  // list.
  return sorted(written);
}

TEST(PublishedSite, HoldsEveryPageAndIsTheLinkedVersion) {
  Board board;
  const SiteResult result = publishSite(board.door, board.site, {});
  EXPECT_EQ(result.albums, 4);
  EXPECT_EQ(result.kept, 0);
  // 4 albums, 2 artists, 2 genres, 4 years, the three lists, index, search page, script, index, style.
  EXPECT_EQ(result.written, 4 + 2 + 2 + 4 + 3 + 5);
  EXPECT_TRUE(fs::is_symlink(board.site));
  // The link target is relative: the version folder lies next to the link, in the same parent
  // folder.
  EXPECT_EQ(fs::read_symlink(board.site), ".site.1");
  EXPECT_NE(board.page("album/4.html").find("Lovely."), std::string::npos);
  EXPECT_NE(board.page("search.json").find("[3,\"Rumours\",\"Fleetwood Mac\",[]]"), std::string::npos);
}

// One new vote changes the album's page, the pages listing it with its
// stars, and the front page's top list; the rest is linked from before.
TEST(PublishedSite, IncrementalRunRewritesOnlyWhatOneVoteChanged) {
  Board board;
  publishSite(board.door, board.site, {});
  board.vote(3, "BOB", 4);
  const SiteResult result = publishSite(board.door, board.site, {.incremental = true});
  // Album 3 is Rumours, so the vote reaches its own page, its artist, genre and year, and the
  // front page: five of the twenty files.
  EXPECT_EQ(writtenAnew(board.temp / ".site.1", board.temp / ".site.2"),
            sorted({"album/3.html", artistPath("Fleetwood Mac"), genrePath("Rock"), "index.html", yearPath(1977)}));
  EXPECT_EQ(result.written, 5);
  EXPECT_EQ(result.kept, 20 - 5);
  EXPECT_EQ(fs::read_symlink(board.site), ".site.2");
  EXPECT_NE(board.page("album/3.html").find("****"), std::string::npos);
  EXPECT_NE(board.page("index.html").find("Rumours"), std::string::npos);
}

TEST(PublishedSite, IncrementalRunWithNothingChangedWritesNothing) {
  Board board;
  publishSite(board.door, board.site, {});
  const SiteResult result = publishSite(board.door, board.site, {.incremental = true});
  EXPECT_EQ(result.written, 0);
  EXPECT_TRUE(writtenAnew(board.temp / ".site.1", board.temp / ".site.2").empty());
  EXPECT_EQ(result.kept, 20);
  // The version before stays for requests under way; the one before that goes.
  publishSite(board.door, board.site, {.incremental = true});
  EXPECT_FALSE(board.temp.exists(".site.1"));
  EXPECT_TRUE(board.temp.exists(".site.2"));
  EXPECT_EQ(fs::read_symlink(board.site), ".site.3");
}

TEST(PublishedSite, AGroupLongerThanAPageGoesOnOverMorePages) {
  Board board;
  MusicFile music(board.door);
  // Adds one full page of albums to the two the artist already has, so the group is sure to spill
  // onto a second page.
  for (std::size_t k = 0; k < pageAlbums; ++k) music.appendRecord(musicRecord("More", "Joni Mitchell", 1980, "Folk"));
  publishSite(board.door, board.site, {});
  const std::string first = board.page(artistPath("Joni Mitchell"));
  const std::string second = board.page(continuedPath(artistPath("Joni Mitchell"), 2));
  // Only the file name is expected in the link, because both pages of a group lie in the same
  // folder.
  const std::string secondName = fs::path(continuedPath(artistPath("Joni Mitchell"), 2)).filename().string();
  EXPECT_NE(first.find("<a href=\"" + secondName + "\">Next page</a>"), std::string::npos);
  // The numbering goes on from the first page, which ends at 500.
  EXPECT_NE(second.find("<ol start=\"501\">"), std::string::npos);
  EXPECT_NE(second.find("Previous page"), std::string::npos);
  EXPECT_EQ(second.find("Next page"), std::string::npos);
  // 2 of Joni Mitchell's 502 albums are on the second page.
  EXPECT_EQ(std::count(second.begin(), second.end(), '\n') - std::count(first.begin(), first.end(), '\n'), 2 - 500);
}

TEST(PublishedSite, ADamagedMusicFileLeavesTheSiteAsItWas) {
  Board board;
  publishSite(board.door, board.site, {});
  const std::string before = board.page("index.html");
  // The extra seven bytes follow four whole records and are too few for another, so the damage is
  // reported in record 5.
  board.temp.write("door/music.dat", board.temp.read("door/music.dat") + "partial");
  try {
    publishSite(board.door, board.site, {});
    ADD_FAILURE() << "published a damaged music.dat";
  } catch (const PublishError& error) {
    EXPECT_NE(std::string(error.what()).find("music.dat is damaged: it ends inside record 5"), std::string::npos)
        << error.what();
  }
  // The link, the page behind it and the absence of half-made folders are checked separately,
  // since a failed run could spoil one and leave the others intact.
  EXPECT_EQ(fs::read_symlink(board.site), ".site.1");
  EXPECT_EQ(board.page("index.html"), before);
  EXPECT_FALSE(board.temp.exists(".site.2"));
  EXPECT_FALSE(board.temp.exists(".site.data"));
}

TEST(PublishedSite, AFolderOfAnotherKindIsNotReplaced) {
  Board board;
  // A real folder stands where the link would go. Publishing must refuse it instead of replacing
  // files it did not make.
  fs::create_directory(board.site);
  board.temp.write("site/mine.html", "the sysop's own");
  EXPECT_THROW(publishSite(board.door, board.site, {}), PublishError);
  EXPECT_EQ(board.page("mine.html"), "the sysop's own");
}

}  // namespace
}  // namespace vinylorn::publish
