// Ctrl-C and SIGTERM for a run: a handler that only notes the signal (all
// a handler may safely do); the run looks at the note between two polls,
// before each new task, at every prompt and every 50 ms of a request's
// wait. The handler is installed without SA_RESTART, so a blocking read
// (a prompt) returns at once and sees the note. A second signal ends the
// program the usual way.
// Thread rules: install on the main thread before the run; the note may be
// read from any thread.
#pragma once

#include <termios.h>

namespace qd {

void InstallInterruptHandler();
bool InterruptRequested();
// While set, a second signal puts these terminal settings back on `fd`
// before it ends the program: a run killed with the echo off leaves the
// terminal as it found it. nullptr clears them.
void SetTerminalToRestore(int fd, const termios* settings);
// SIGINT or SIGTERM, whichever came first; 0 before any.
int InterruptSignal();

}  // namespace qd
