// A system call that a caught signal cuts short (-1 with errno EINTR) is
// simply called again: the signal's handler has run, and the call has done
// nothing yet. Every other result, a real failure included, comes back as
// the call gave it, errno untouched.
//
//   const ssize_t count = retryOnInterrupt([&] { return ::read(descriptor, buffer, size); });
//
// Calls that go on by themselves after an interruption (connect on a TCP
// socket, close) are not for this: they must not be started twice. Nor are
// waits that a signal ends on purpose (a hang-up): those ask
// interruptedBySignal and look at what the signal said before they go on.
#pragma once

#include <cerrno>

namespace vinylorn {

template <typename Call>
auto retryOnInterrupt(Call&& call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// True when the call that just failed was cut short by a caught signal.
inline bool interruptedBySignal() { return errno == EINTR; }

}  // namespace vinylorn
