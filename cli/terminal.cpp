#include "cli/terminal.h"

#include <cerrno>
#include <iostream>
#include <memory>

#include "cli/interrupt.h"

namespace qd {
namespace {

constexpr size_t kMaxAnswer = 4096;

// Reads one line of standard input without the stream buffering past it.
// A signal of the run ends the read at once (the handlers do not restart
// it); another signal's interruption is read through. The note is looked
// at around each read too: a signal that came just before the read began
// ends the question at the next key.
std::optional<std::string> ReadLine() {
  std::string line;
  char c = 0;
  for (;;) {
    if (InterruptRequested()) return std::nullopt;
    ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR && !InterruptRequested()) continue;
    if (n < 0 || InterruptRequested()) return std::nullopt;
    if (n == 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    if (line.size() < kMaxAnswer) line += c;
  }
}

std::unique_ptr<TqdTerminalGuard>& LoginGuard() {
  static std::unique_ptr<TqdTerminalGuard> guard;
  return guard;
}

}  // namespace

TqdTerminalGuard::TqdTerminalGuard(int fd) : fd_(fd) {
  if (tcgetattr(fd_, &saved_) != 0) return;
  termios quiet = saved_;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  held_ = tcsetattr(fd_, TCSANOW, &quiet) == 0;
  if (held_) SetTerminalToRestore(fd_, &saved_);
}

TqdTerminalGuard::~TqdTerminalGuard() {
  if (!held_) return;
  tcflush(fd_, TCIFLUSH);
  tcsetattr(fd_, TCSANOW, &saved_);
  SetTerminalToRestore(fd_, nullptr);
}

void QuietTerminalForLogin(bool quiet) {
  if (!quiet) {
    LoginGuard().reset();
  } else if (!LoginGuard()) {
    LoginGuard() = std::make_unique<TqdTerminalGuard>();
  }
}

std::optional<std::string> AskLineOnTerminal(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  std::optional<std::string> line = ReadLine();
  // The terminal showed "^C" (or nothing, at the end of the input): what
  // comes next starts a line of its own.
  if (!line) std::cerr << '\n';
  return line;
}

std::optional<std::string> AskSecretOnTerminal(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  std::optional<std::string> secret;
  {
    TqdTerminalGuard quiet;
    secret = ReadLine();
  }
  std::cerr << '\n';
  return secret;
}

}  // namespace qd
