#include "cli/interrupt.h"

#include <termios.h>

#include <csignal>

namespace qd {
namespace {

volatile std::sig_atomic_t received = 0;
// Written only while the signals are blocked, so the handler never sees
// them half made.
termios restoreSettings{};
volatile std::sig_atomic_t restoreFd = -1;

// A second signal ends the program at once, as if no handler were there.
extern "C" void OnInterrupt(int signal) {
  if (received != 0) {
    if (restoreFd >= 0) tcsetattr(restoreFd, TCSANOW, &restoreSettings);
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

void SetTerminalToRestore(int fd, const termios* settings) {
  sigset_t both, old;
  sigemptyset(&both);
  sigaddset(&both, SIGINT);
  sigaddset(&both, SIGTERM);
  sigprocmask(SIG_BLOCK, &both, &old);
  if (settings != nullptr) restoreSettings = *settings;
  restoreFd = settings != nullptr ? fd : -1;
  sigprocmask(SIG_SETMASK, &old, nullptr);
}
int InterruptSignal() { return received; }

}  // namespace qd
