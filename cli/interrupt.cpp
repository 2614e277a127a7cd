#include "cli/interrupt.h"

#include <csignal>

namespace qd {
namespace {

volatile std::sig_atomic_t received = 0;

// A second signal ends the program at once, as if no handler were there.
extern "C" void OnInterrupt(int signal) {
  if (received != 0) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  received = signal;
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a read that waits for the user ends
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested() { return received != 0; }
int InterruptSignal() { return received; }

}  // namespace qd
