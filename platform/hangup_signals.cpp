#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/port.h"

namespace vinylorn {

namespace {

// The only globals: a signal handler has nowhere else to leave its news.
volatile std::sig_atomic_t hangupFlag = 0;
// A pipe the handler writes a byte to: a wait that looked at the flag just
// before the signal came sees it readable. It lives as long as the process.
int hangupPipe[2] = {-1, -1};

extern "C" void onHangupSignal(int) {
  hangupFlag = 1;
  if (hangupPipe[1] < 0) return;
  const int savedErrno = errno;
  const char byte = 1;
  // A pipe too full to take it is readable already.
  [[maybe_unused]] const ssize_t written = ::write(hangupPipe[1], &byte, 1);
  errno = savedErrno;
}

}  // namespace

void installHangupHandlers() {
  if (hangupPipe[0] < 0 && ::pipe2(hangupPipe, O_CLOEXEC | O_NONBLOCK) < 0) hangupPipe[0] = hangupPipe[1] = -1;
  struct sigaction hangup {};
  hangup.sa_handler = onHangupSignal;
  sigemptyset(&hangup.sa_mask);
  hangup.sa_flags = 0;  // no SA_RESTART: a blocked wait returns cut short and sees the flag
  sigaction(SIGHUP, &hangup, nullptr);
  sigaction(SIGTERM, &hangup, nullptr);

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool hangupSignalled() { return hangupFlag != 0; }

int hangupDescriptor() { return hangupPipe[0]; }

}  // namespace vinylorn
