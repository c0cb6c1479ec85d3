/*
 * Runs the two kinds of publishing from start to end. Both copy the door's data into a scratch
 * folder, index the comments of that copy and work from the copy alone. The site is then written
 * page by page into a new version folder and swapped in last, while bulletins are rendered in
 * memory and replaced one file at a time. Failures travel as exceptions, and the destructors of
 * the folder objects do the cleaning up.
 */
#include "publish/publisher.h"

#include <algorithm>

#include "platform/files.h"
#include "publish/bulletins.h"
#include "publish/comment_index.h"
#include "publish/site_folder.h"
#include "publish/site_writer.h"
#include "publish/snapshot.h"
#include "publish/top_lists.h"

namespace vinylorn::publish {
namespace {

namespace fs = std::filesystem;

// A scratch folder, made empty, removed with its contents when done.
class ScratchFolder {
 public:
  // A run that was killed may have left the folder behind, so it is removed first. If that fails,
  // create_directory finds the name taken, returns false and the constructor throws, so old data
  // is not mixed with new.
  explicit ScratchFolder(fs::path path) : path_(std::move(path)) {
    std::error_code error;
    fs::remove_all(path_, error);
    if (!fs::create_directory(path_, error))
      throw PublishError("cannot make the scratch folder " + path_.string() + ": " + error.message());
  }
  // A copy would remove the folder while the other object still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

constexpr std::string_view templateSuffix = ".tpl";

std::vector<fs::path> templatesIn(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) throw PublishError("no template folder " + folder.string());
  std::vector<fs::path> found;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The name must be longer than the suffix, since a file called just ".tpl" would give an
    // output with no name.
    if (entry.is_regular_file() && name.size() > templateSuffix.size() &&
        name.compare(name.size() - templateSuffix.size(), templateSuffix.size(), templateSuffix) == 0)
      found.push_back(entry.path());
  }
  if (found.empty())
    throw PublishError("no bulletin templates (NAME.tpl) in " + folder.string() +
                       "; vinylorn --init puts the shipped ones in the door's folder");
  // A directory is listed in no particular order; sorting makes the order of rendering and of the
  // reported names the same on each run.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

SiteResult publishSite(const fs::path& doorFolder, const fs::path& dir, const SiteOptions& options) {
  SiteFolder site(dir);
  SiteResult result;
  {
    // The inner block closes the comment file and removes the data copy before the swap. If
    // anything in it throws, swapIn is not reached and the destructor of site removes the
    // unfinished version.
    ScratchFolder scratch(site.scratch());
    const Snapshot snapshot = takeSnapshot(doorFolder, scratch.path());
    const CommentIndex comments(scratch.path(), snapshot.albums);
    PageWriter pages(site.next(), options.incremental ? site.current() : std::nullopt);
    writeSite(snapshot, comments, pages);
    result = {snapshot.albums, pages.keptCount(), pages.writtenCount()};
  }
  site.swapIn();
  return result;
}

BulletinResult publishBulletins(const fs::path& doorFolder, const fs::path& templates, const fs::path& dir) {
  const std::vector<fs::path> sources = templatesIn(templates);
  std::error_code error;
  fs::create_directories(dir, error);
  if (!fs::is_directory(dir, error)) throw PublishError("cannot make the bulletin folder " + dir.string());
  const fs::path absolute = fs::absolute(dir).lexically_normal();
  // A trailing slash leaves the path without a file name: "/srv/out/" becomes "/srv/out", so the
  // scratch folder is "/srv/.out.data", beside the bulletins and not among them.
  const fs::path top = absolute.has_filename() ? absolute : absolute.parent_path();
  ScratchFolder scratch(top.parent_path() / ("." + top.filename().string() + ".data"));
  const Snapshot snapshot = takeSnapshot(doorFolder, scratch.path());
  const CommentIndex comments(scratch.path(), snapshot.albums);
  const TemplateValues values = bulletinValues(topListsOf(snapshot, comments));

  // Every bulletin is made before the first is replaced, so a bad template
  // leaves all of them as they were.
  std::vector<std::pair<std::string, std::string>> made;
  for (const fs::path& source : sources) {
    const std::optional<std::string> text = readWholeFile(source);
    if (!text) throw PublishError("cannot read the template " + source.string());
    const std::string name = source.filename().string();
    const std::string output = name.substr(0, name.size() - templateSuffix.size());
    // The output name decides the escaping: "top.html.tpl" gives "top.html" and so the HTML
    // writer. The full template name goes along for error messages.
    made.emplace_back(output, renderTemplate(*text, values, valueWriterFor(output), name));
  }
  BulletinResult result;
  for (const auto& [name, content] : made) {
    replaceFile(dir / name, content, publishFileLocation);
    result.written.push_back(name);
  }
  return result;
}

}  // namespace vinylorn::publish
