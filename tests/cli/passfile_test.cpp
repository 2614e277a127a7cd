// The password file: how a line reads, which line a login finds, and
// which files are refused (with a warning that names the file and says
// why) instead of read.
#include "cli/passfile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/server/temp_dir.h"

namespace qd {
namespace {

constexpr const char* kAny = "<any>";

struct LineCase {
  const char* Line;
  bool IsEntry;
  const char* Server;  // kAny: "*"
  const char* User;
  const char* Password;
};

TEST(Passfile, ReadsALine) {
  const LineCase cases[] = {
      {"QD@127.0.0.1:demo:secret", true, "QD@127.0.0.1", "demo", "secret"},
      {"*:demo:secret", true, kAny, "demo", "secret"},
      {"QD:*:secret", true, "QD", kAny, "secret"},
      {"*:*:", true, kAny, kAny, ""},
      {"\\*:\\*:x", true, "*", "*", "x"},  // escaped: the character itself
      {"IPX\\:00000000\\:00-00-7F-00-00-01:demo:x", true, "IPX:00000000:00-00-7F-00-00-01", "demo", "x"},
      {"back\\\\slash:us\\er:p\\\\w", true, "back\\slash", "user", "p\\w"},
      {"QD:demo:pass:word:with:colons", true, "QD", "demo", "pass:word:with:colons"},
      {"QD:demo:colon\\:escaped", true, "QD", "demo", "colon:escaped"},
      {"QD:demo:spaces kept ", true, "QD", "demo", "spaces kept "},
      {"QD:demo:crlf\r", true, "QD", "demo", "crlf"},
      {"QD:demo:trailing\\", true, "QD", "demo", "trailing\\"},
      {"::", true, "", "", ""},
      {"# QD:demo:commented", false, "", "", ""},
      {"", false, "", "", ""},
      {"  \t", false, "", "", ""},
      {"QD:demo", false, "", "", ""},
      {"QD\\:demo:secret", false, "", "", ""},
      {"no colon at all", false, "", "", ""},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.Line);
    std::optional<TqdPassfileEntry> entry = ParsePassfileLine(c.Line);
    ASSERT_EQ(entry.has_value(), c.IsEntry);
    if (!entry) continue;
    EXPECT_EQ(entry->Server.value_or(kAny), c.Server);
    EXPECT_EQ(entry->User.value_or(kAny), c.User);
    EXPECT_EQ(entry->Password, c.Password);
  }
}

TEST(Passfile, TheFirstMatchingLineWins) {
  const char* text =
      "# night runs\n"
      "OTHER:demo:other\n"
      "QD@127.0.0.1:admin:admin\n"
      "malformed line\n"
      "qd@127.0.0.1:DEMO:first\n"
      "QD@127.0.0.1:demo:second\n"
      "*:demo:any-server\n"
      "*:*:anyone";
  struct Case {
    const char* Server;
    const char* User;
    std::optional<std::string> Password;
  };
  const Case cases[] = {
      {"QD@127.0.0.1", "demo", "first"},  // names without regard to case
      {"QD@127.0.0.1", "admin", "admin"},
      {"OTHER", "demo", "other"},
      {"ELSEWHERE", "demo", "any-server"},
      {"ELSEWHERE", "guest", "anyone"},  // the last line, without a newline
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindPassfilePassword(text, c.Server, c.User), c.Password) << c.Server << " " << c.User;
  }
  EXPECT_EQ(FindPassfilePassword("QD:demo:x\n", "QD", "guest"), std::nullopt);
  EXPECT_EQ(FindPassfilePassword("", "QD", "demo"), std::nullopt);
}

TEST(Passfile, OnlyARegularFileOfMode0600OrStricterIsRead) {
  test::TempDir dir;
  struct Case {
    const char* Name;
    mode_t Mode;   // 0: a directory of that name instead
    const char* Warning;  // empty: read
  };
  const Case cases[] = {
      {"owner-rw", 0600, ""},
      {"owner-r", 0400, ""},
      {"group-r", 0640, "its mode is 0640; it must be 0600 or stricter"},
      {"world-r", 0644, "its mode is 0644; it must be 0600 or stricter"},
      {"owner-rwx", 0700, "its mode is 0700"},
      {"directory", 0, "is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string path = dir.Path() + "/" + c.Name;
    if (c.Mode == 0) {
      dir.Make(c.Name);
    } else {
      std::ofstream(path) << "QD:demo:secret\n";
      ASSERT_EQ(chmod(path.c_str(), c.Mode), 0);
    }
    std::string warning = "left over";
    std::optional<std::string> text = ReadPassfile(path, warning);
    if (*c.Warning == '\0') {
      EXPECT_EQ(text, "QD:demo:secret\n");
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_EQ(text, std::nullopt);
      EXPECT_NE(warning.find(path), std::string::npos) << warning;
      EXPECT_NE(warning.find(c.Warning), std::string::npos) << warning;
    }
  }
}

// A FIFO put where the file should be is refused, not waited on; a file
// that is not there is no error at all.
TEST(Passfile, AFifoIsRefusedAndAMissingFileIsQuiet) {
  test::TempDir dir;
  std::string fifo = dir.Path() + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string warning;
  EXPECT_EQ(ReadPassfile(fifo, warning), std::nullopt);
  EXPECT_NE(warning.find("is not a regular file"), std::string::npos) << warning;
  EXPECT_EQ(ReadPassfile(dir.Path() + "/missing", warning), std::nullopt);
  EXPECT_EQ(warning, "");
}

// The variables are the process's own: each case sets all three and the
// old values come back after.
TEST(Passfile, DefaultPathFollowsTheEnvironment) {
  struct Case {
    const char* Passfile;  // nullptr: unset
    const char* ConfigHome;
    const char* Home;
    const char* Path;
  };
  const Case cases[] = {
      {"/etc/qd/passfile", "/cfg", "/home/u", "/etc/qd/passfile"},
      {"", "/cfg", "/home/u", ""},  // set empty: no password file
      {nullptr, "/cfg", "/home/u", "/cfg/quilldrive/passfile"},
      {nullptr, "relative", "/home/u", "/home/u/.config/quilldrive/passfile"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/quilldrive/passfile"},
  };
  const char* names[] = {"QD_PASSFILE", "XDG_CONFIG_HOME", "HOME"};
  std::optional<std::string> saved[3];
  for (int i = 0; i < 3; ++i)
    if (const char* value = getenv(names[i])) saved[i] = value;
  for (const Case& c : cases) {
    const char* values[] = {c.Passfile, c.ConfigHome, c.Home};
    for (int i = 0; i < 3; ++i) {
      if (values[i] == nullptr) {
        unsetenv(names[i]);
      } else {
        setenv(names[i], values[i], 1);
      }
    }
    EXPECT_EQ(DefaultPassfilePath(), c.Path);
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      setenv(names[i], saved[i]->c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

}  // namespace
}  // namespace qd
