#include "records/caller_name.h"

#include "core/text.h"
#include "records/comments.h"
#include "records/ratings.h"

namespace vinylorn {

// The name fields of both files are equally wide.
static_assert(rating::voterNameWidth == comments::authorNameWidth);

std::string comparableCallerName(std::string_view name) {
  return upperCase(trimRight(leftPart(name, rating::voterNameWidth)));
}

}  // namespace vinylorn
