// The terminal of the login, on a pseudo-terminal: the guard keeps the
// echo off and drops what was typed under it; Ctrl-C ends a question at
// once, with a half-typed answer not taken and the echo back on.
#include "cli/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <chrono>
#include <string>

#include "cli/interrupt.h"

namespace qd {
namespace {

// A pseudo-terminal pair; the test types on the master side.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    name_ = ptsname(master_);
    slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    for (int fd : {master_, slave_})
      if (fd >= 0) close(fd);
  }
  bool Ok() const { return master_ >= 0 && slave_ >= 0; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const std::string& Name() const { return name_; }
  void Type(const std::string& keys) const {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  bool Echoes() const {
    termios t{};
    return tcgetattr(slave_, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }
  // Reads what the terminal showed until `marker` is among it or the deadline passes.
  bool ShownUntil(const std::string& marker, std::string& shown, int seconds = 30) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (shown.find(marker) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[256];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<size_t>(n));
    }
    return shown.find(marker) != std::string::npos;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
};

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

TEST(TerminalGuard, EchoOffWhileHeldAndWhatWasTypedIsDropped) {
  Pty pty;
  ASSERT_TRUE(pty.Ok());
  ASSERT_TRUE(pty.Echoes());
  {
    TqdTerminalGuard guard(pty.Slave());
    EXPECT_FALSE(pty.Echoes());
    pty.Type("rm -rf build\n");
    // The line reaches the reading side; nothing of it is shown.
    ASSERT_TRUE(Readable(pty.Slave(), 30000));
    EXPECT_FALSE(Readable(pty.Master(), 0));
  }
  EXPECT_TRUE(pty.Echoes());
  EXPECT_FALSE(Readable(pty.Slave(), 0));
}

TEST(TerminalGuard, LeavesWhatIsNoTerminalAlone) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x\n", 2), 2);
  { TqdTerminalGuard guard(fds[0]); }
  EXPECT_TRUE(Readable(fds[0], 0));
  close(fds[0]);
  close(fds[1]);
}

// In a child whose controlling terminal is the pty, as at a shell: the
// question is asked, "dem" and Ctrl-C are typed. Exit code 0: nothing was
// answered; 1: an answer came back; 2: the set-up failed.
TEST(TerminalQuestion, CtrlCEndsItAtOnce) {
  struct Case {
    const char* Name;
    std::optional<std::string> (*Ask)(const std::string&);
  };
  const Case cases[] = {{"line", AskLineOnTerminal}, {"secret", AskSecretOnTerminal}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Pty pty;
    ASSERT_TRUE(pty.Ok());
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setsid() < 0) _exit(2);
      int tty = open(pty.Name().c_str(), O_RDWR);
      if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(2);
      for (int fd : {0, 1, 2}) dup2(tty, fd);
      InstallInterruptHandler();
      _exit(c.Ask("Question: ") ? 1 : 0);
    }
    std::string shown;
    ASSERT_TRUE(pty.ShownUntil("Question: ", shown)) << shown;
    pty.Type("dem\x03");
    auto start = std::chrono::steady_clock::now();
    int status = 0;
    pid_t ended = 0;
    bool nudged = false;
    while ((ended = waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
      // Ctrl-C just before the read began: the next key ends the question.
      if (!nudged && std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) {
        pty.Type("\n");
        nudged = true;
      }
      poll(nullptr, 0, 20);
    }
    if (ended != child) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the question did not end: " << shown;
    }
    ASSERT_TRUE(WIFEXITED(status)) << shown;
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;
    EXPECT_TRUE(pty.Echoes());
  }
}

}  // namespace
}  // namespace qd
