// The call watch's state: when the caller or the sysop last pressed a key,
// and how long a call may go without one.
#pragma once

#include <cstdint>

namespace vinylorn {

class CallWatch {
 public:
  // SecondsOfDay of the last key from either side; 0 or less until the first.
  std::int32_t lastActivity() const { return lastActivity_; }
  bool activitySeen() const { return lastActivity_ > 0; }
  void noteActivity(std::int32_t second) { lastActivity_ = second; }

  // Nothing sets another limit: five minutes without a key end the call.
  std::int16_t idleLimitSeconds() const { return 300; }

 private:
  std::int32_t lastActivity_ = 0;
};

}  // namespace vinylorn
