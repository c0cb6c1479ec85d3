#include "app/app.h"

#include <utility>

#include "records/comments.h"
#include "records/ratings.h"
#include "core/text.h"

namespace vinylorn {

bool isDeletionCommand(std::string_view commandLine) { return upperCase(trimLeft(commandLine)) == "DELETE"; }

// The name fields of both files are equally wide.
static_assert(rating::voterNameWidth == comments::authorNameWidth);

std::string comparableCallerName(std::string_view name) {
  return upperCase(trimRight(leftPart(name, rating::voterNameWidth)));
}

App::App(Door& door, std::filesystem::path dataFolder) : door_(door), dataFolder_(std::move(dataFolder)) {}

}  // namespace vinylorn
