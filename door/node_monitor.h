// The door's part of the node monitor that features use: where the caller is.
#pragma once

#include <string>
#include <string_view>

#include "door/door.h"

namespace vinylorn {

// Says where the caller is while it lives, then puts back what was said before
// (a chat or a transfer ends where the caller was).
class CallerActivity {
 public:
  CallerActivity(Door& door, std::string_view activity) : door_(door), before_(door.sysop().activity()) {
    door_.setActivity(activity);
  }
  ~CallerActivity() { door_.setActivity(before_); }
  CallerActivity(const CallerActivity&) = delete;
  CallerActivity& operator=(const CallerActivity&) = delete;

 private:
  Door& door_;
  std::string before_;
};

}  // namespace vinylorn
