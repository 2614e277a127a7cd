// Ctrl-C and SIGTERM for a run: a handler that only notes the signal (all
// a handler may safely do); the run looks at the note between two polls,
// before each new task, at every prompt and every 50 ms of a request's
// wait. The handler is installed without SA_RESTART, so a blocking read
// (a prompt) returns at once and sees the note. A second signal ends the
// program the usual way.
// Thread rules: install on the main thread before the run; the note may be
// read from any thread.
#pragma once

namespace qd {

void InstallInterruptHandler();
bool InterruptRequested();
// SIGINT or SIGTERM, whichever came first; 0 before any.
int InterruptSignal();

}  // namespace qd
