// Questions on the terminal for the login: a line, or a secret read with
// the echo off; and the terminal kept quiet while the server weighs a
// login, which may take half a minute when it slows down guessing. The
// question goes to standard error, the answer comes from standard input.
// Thread rules: the run's thread only.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace qd {

// Nothing at the end of the input, or when Ctrl-C (or SIGTERM) ends the
// question: the run tells the two apart by its interrupt note. A partly
// typed answer is not taken then.
std::optional<std::string> AskLineOnTerminal(const std::string& prompt);
std::optional<std::string> AskSecretOnTerminal(const std::string& prompt);

// Echo off for its lifetime; at its end, what was typed meanwhile is
// discarded (so that it never answers the next question) and the settings
// are put back. Does nothing where the descriptor is not a terminal.
class TqdTerminalGuard {
 public:
  explicit TqdTerminalGuard(int fd = STDIN_FILENO);
  ~TqdTerminalGuard();
  TqdTerminalGuard(const TqdTerminalGuard&) = delete;
  TqdTerminalGuard& operator=(const TqdTerminalGuard&) = delete;

 private:
  int fd_;
  bool held_ = false;
  termios saved_{};
};

// A login's wait for the server: true puts standard input's terminal
// under a guard (again true: kept), false ends the guard.
void QuietTerminalForLogin(bool quiet);

}  // namespace qd
