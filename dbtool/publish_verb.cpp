// publish: the database as a web site or as bulletins for the board.
#include <nlohmann/json.hpp>

#include "dbtool/tool.h"
#include "publish/publisher.h"
#include "publish/snapshot.h"

namespace vinylorn::dbtool {
namespace {

using json = nlohmann::ordered_json;

// Without --templates the door's folder serves as the template folder too. The names in
// result.written are relative to dir: JSON gives them bare, the text output joins them to dir.
int publishBulletinFiles(Context& context, const Arguments& arguments, const std::filesystem::path& dir) {
  const std::string* templates = arguments.value("--templates");
  const publish::BulletinResult result =
      publish::publishBulletins(context.folder, templates ? std::filesystem::path(*templates) : context.folder, dir);
  if (context.json) {
    context.out << json{{"bulletins", result.written}}.dump(2) << "\n";
  } else {
    for (const std::string& name : result.written) context.out << (dir / name).string() << "\n";
  }
  return exitSuccess;
}

}  // namespace

// The web site and the bulletins share one verb, and each refuses the other's option instead of
// ignoring it, before anything is published. The usage errors thrown inside the try are not
// PublishErrors and reach runTool as they are, which answers with exitUsage.
int publishDatabase(Context& context, const Arguments& arguments) {
  if (arguments.positional.size() != 1) throw UsageError("publish needs the folder to write");
  const std::filesystem::path dir = arguments.positional[0];
  try {
    if (arguments.has("--bulletins")) {
      if (arguments.has("--incremental")) throw UsageError("--incremental is for the web site, not --bulletins");
      return publishBulletinFiles(context, arguments, dir);
    }
    if (arguments.value("--templates")) throw UsageError("--templates is for --bulletins");
    // The figure for albums counts records published, those for written and kept count pages, so
    // they need not add up.
    const publish::SiteResult result =
        publish::publishSite(context.folder, dir, {.incremental = arguments.has("--incremental")});
    if (context.json) {
      context.out << json{{"albums", result.albums}, {"kept", result.kept}, {"written", result.written}}.dump(2)
                  << "\n";
    } else {
      context.out << "Published " << result.albums << " albums to " << dir.string() << ": " << result.written
                  << " pages written, " << result.kept << " kept as they were\n";
    }
    return exitSuccess;
  } catch (const publish::PublishError& error) {
    // The message is kept; as a ToolError it ends the tool with exitFailure.
    throw ToolError(error.what());
  }
}

}  // namespace vinylorn::dbtool
