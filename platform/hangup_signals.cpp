#include <signal.h>

#include <csignal>

#include "platform/port.h"

namespace vinylorn {

namespace {

// The one global: a signal handler has nowhere else to leave its news.
volatile std::sig_atomic_t hangupFlag = 0;

extern "C" void onHangupSignal(int) { hangupFlag = 1; }

}  // namespace

void installHangupHandlers() {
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

}  // namespace vinylorn
