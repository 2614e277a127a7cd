// The login of qd-reindex against a qd-server process. As a script runs
// it (no terminal): a refused password, no password at all, -w, the
// password file used, refused for its mode, and after QD_PASSWORD. With a
// terminal, driven in this process through the run's questions: a refused
// login said to be so and asked again, three tries in all; Ctrl-C or the
// end of the input at a question; the terminal quiet while a try waits.
#include <sys/stat.h>

#include <sstream>

#include "cli/run_reindex.h"
#include "jobs/run_report.h"
#include "tests/cli/reindex_fixture.h"

namespace qd::test {
namespace {

constexpr const char* kServer = "QDCLI@127.0.0.1";
constexpr const char* kRefused = "Quilldrive: Unknown user name or password. [$2734/10036]\n";
constexpr const char* kSaidRefused = "qd-reindex: login refused: Unknown user name or password.\n";
const std::string kCtrlC = "^C";

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A terminal for a run in this process: each question takes the next
// answer (none: the input ended; kCtrlC: Ctrl-C ends the question), and
// the questions and the terminal's quiet spells are kept in order.
struct ScriptedTerminal {
  std::vector<std::optional<std::string>> Answers;
  std::optional<std::string> Password = std::nullopt;  // QD_PASSWORD
  size_t Next = 0;
  bool Interrupted = false;
  bool Quiet = false;
  std::vector<std::string> Events;

  std::optional<std::string> Answer(const char* kind, const std::string& question) {
    Events.push_back(std::string(kind) + question);
    std::optional<std::string> answer = Next < Answers.size() ? Answers[Next++] : std::nullopt;
    if (answer == kCtrlC) {
      Interrupted = true;
      return std::nullopt;
    }
    return answer;
  }
  TqdReindexIo Io(std::ostream& out, std::ostream& err) {
    TqdReindexIo io{out, err};
    io.CanPrompt = true;
    io.Password = Password;
    io.AskLine = [this](const std::string& q) { return Answer("line: ", q); };
    io.AskSecret = [this](const std::string& q) { return Answer("secret: ", q); };
    io.Interrupted = [this] { return Interrupted; };
    io.QuietTerminal = [this](bool quiet) {
      if (quiet != Quiet) Events.push_back(quiet ? "quiet" : "echo");
      Quiet = quiet;
    };
    return io;
  }
};

class ReindexLoginTest : public ReindexServerTest {
 protected:
  void TearDown() override { unsetenv("XDG_CONFIG_DIRS"); }

  // No QD_PASSWORD; the password file is `passfile` (default: none there).
  Env WithoutPassword(const std::string* passfile = nullptr) const {
    Env environment = Environment(nullptr);
    if (passfile != nullptr) environment["QD_PASSFILE"] = passfile->c_str();
    return environment;
  }
  std::string Passfile(const std::string& text, mode_t mode) {
    std::string path = Path("passfile");
    std::ofstream(path) << text;
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path;
  }
  // A run in this process, as on a terminal that answers from the script.
  ReindexResult RunOnTerminal(const std::vector<std::string>& arguments, ScriptedTerminal& terminal) {
    setenv("XDG_CONFIG_DIRS", xdg_.c_str(), 1);
    return Draining([&] {
      std::ostringstream out, err;
      TqdReindexIo io = terminal.Io(out, err);
      ReindexResult result;
      result.ExitCode = RunReindex(arguments, io);
      result.Out = out.str();
      result.Err = err.str();
      return result;
    });
  }
  int RefusedLogins() {
    server_->ReadAvailable();
    return static_cast<int>(Count(server_->Output(), "login failed: "));
  }
  TqdRunReport Report(const std::string& path) {
    std::string error;
    std::optional<TqdRunReport> report = ReadReportFile(path, error);
    EXPECT_TRUE(report) << error;
    return report.value_or(TqdRunReport{});
  }
  std::string NoPassword(const std::string& who, const char* why) const {
    return "qd-reindex: " + who + " " + kServer + why + "; give it in QD_PASSWORD or in the password file " +
           noPassfile_ + "\n";
  }
};

// Nothing is asked and nothing retried: a password that was given and
// refused ends with the server's words; none at all is said to be the cause.
TEST_F(ReindexLoginTest, WithoutATerminalOrWithWNothingIsAsked) {
  struct Case {
    const char* Name;
    std::vector<std::string> Arguments;
    const char* Password;
    std::string Err;
  };
  const Case cases[] = {
      {"wrong password", {"--user", "demo"}, "wrong", kRefused},
      {"no password", {"--user", "demo"}, nullptr,
       NoPassword("no password given for demo on", " and no terminal to ask on")},
      {"no credentials", {}, nullptr, NoPassword("no user name or password given for", " and no terminal to ask on")},
      {"-w", {"-w", "--user", "demo"}, nullptr, NoPassword("no password given for demo on", " and -w forbids asking")},
      {"--no-password-prompt", {"--no-password-prompt", "--user", "demo"}, nullptr,
       NoPassword("no password given for demo on", " and -w forbids asking")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string report = Path("refused.json");
    std::vector<std::string> arguments = c.Arguments;
    arguments.insert(arguments.end(), {"--report", report, "Sales"});
    Env environment = WithoutPassword();
    environment["QD_PASSWORD"] = c.Password;
    int refusedBefore = RefusedLogins();
    ReindexResult r = Run(arguments, environment);
    EXPECT_EQ(r.ExitCode, 4);
    EXPECT_EQ(r.Err, c.Err);
    EXPECT_EQ(r.Out, "");
    // One try, answered at once: the server slows down only later ones.
    EXPECT_LT(r.Seconds, 30);
    EXPECT_EQ(RefusedLogins() - refusedBefore, 1);
    TqdRunReport written = Report(report);
    EXPECT_EQ(written.ExitCode, 4);
    EXPECT_EQ(written.Message + "\n", c.Err);
  }
  EXPECT_EQ(Started(), 0);
}

TEST_F(ReindexLoginTest, PasswordFileAfterQdPassword) {
  const std::string lines = "# the night's runs\n" + std::string(kServer) + ":admin:admin\n*:DEMO:demo\n";
  struct Case {
    const char* Name;
    std::string Text;
    mode_t Mode;
    const char* Password;  // QD_PASSWORD
    int ExitCode;
    const char* Warning;  // empty: none
  };
  const Case cases[] = {
      {"used", lines, 0600, nullptr, 0, ""},
      {"read-only for its owner", lines, 0400, nullptr, 0, ""},
      {"QD_PASSWORD first", "*:demo:wrong\n", 0600, "demo", 0, ""},
      {"no line for the user", std::string(kServer) + ":admin:demo\n", 0600, nullptr, 4, ""},
      {"readable by others", lines, 0644, nullptr, 4, "its mode is 0644; it must be 0600 or stricter"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string path = Passfile(c.Text, c.Mode);
    Env environment = WithoutPassword(&path);
    environment["QD_PASSWORD"] = c.Password;
    int refusedBefore = RefusedLogins();
    ReindexResult r = Run({"--user", "demo", "--list"}, environment);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    if (c.ExitCode == 0) {
      EXPECT_EQ(r.Out, "Sales\nStock\n");
      EXPECT_EQ(r.Err, "");
      EXPECT_EQ(RefusedLogins(), refusedBefore);  // no try without the password first
      continue;
    }
    std::string warning = *c.Warning == '\0' ? "" : "qd-reindex: warning: the password file " + path + " is not used: ";
    EXPECT_EQ(r.Err.substr(0, warning.size()), warning) << r.Err;
    EXPECT_NE(r.Err.find(c.Warning), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("no password given for demo on " + std::string(kServer)), std::string::npos) << r.Err;
  }
}

// Each question after a refusal follows the words "login refused"; the
// user name is kept when the answer is empty.
TEST_F(ReindexLoginTest, ARefusedLoginIsSaidAndAskedAgainThreeTriesInAll) {
  const std::string password = std::string("secret: Password for demo on ") + kServer + ": ";
  const std::string user = std::string("line: User name for ") + kServer + " [demo]: ";
  struct Case {
    const char* Name;
    std::optional<std::string> Password;  // QD_PASSWORD: tried first, not asked for
    std::vector<std::optional<std::string>> Answers;
    int ExitCode;
    int Refused;
  };
  const Case cases[] = {
      {"always wrong", std::nullopt, {"a", "", "b", "", "c", "", "demo"}, 4, 3},
      {"right at the third try", std::nullopt, {"a", "", "b", "demo", "demo"}, 0, 2},
      {"QD_PASSWORD refused, then asked", "wrong", {"", "demo"}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedTerminal terminal{c.Answers, c.Password};
    int refusedBefore = RefusedLogins();
    ReindexResult r = RunOnTerminal({"--user", "demo", "--list"}, terminal);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_EQ(RefusedLogins() - refusedBefore, c.Refused);
    // The last refusal of a run that gives up is its end message instead.
    int retries = c.ExitCode == 0 ? c.Refused : c.Refused - 1;
    EXPECT_EQ(Count(r.Err, kSaidRefused), static_cast<size_t>(retries)) << r.Err;
    EXPECT_EQ(r.Out, c.ExitCode == 0 ? "Sales\nStock\n" : "");
    if (c.ExitCode != 0) {
      EXPECT_EQ(r.Err.substr(r.Err.size() - std::string(kRefused).size()), kRefused);
    }
    // Quiet from each password (asked or given) to the next question or
    // the end, so that nothing typed while the server weighs a try shows
    // or answers the next question.
    std::vector<std::string> expected{"quiet"};
    if (!c.Password) expected.push_back(password);
    for (int i = 0; i < retries; ++i) expected.insert(expected.end(), {"echo", user, "quiet", password});
    expected.push_back("echo");
    EXPECT_EQ(terminal.Events, expected);
  }
}

TEST_F(ReindexLoginTest, CtrlCOrTheInputsEndAtAQuestionEndsTheRun) {
  struct Case {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::optional<std::string>> Answers;
    int ExitCode;
    const char* Outcome;
    const char* Says;
    int Refused;
  };
  const Case cases[] = {
      {"Ctrl-C at the user name", {}, {kCtrlC}, 130, "interrupted", "qd-reindex: interrupted at the login to ", 0},
      {"Ctrl-C at the password", {"--user", "demo"}, {kCtrlC}, 130, "interrupted", "interrupted at the login", 0},
      {"Ctrl-C at the second try", {"--user", "demo"}, {"wrong", kCtrlC}, 130, "interrupted", "interrupted", 1},
      {"input ended", {"--user", "demo"}, {std::nullopt}, 4, "no connection", "cancelled: the input ended", 0},
      {"input ended at the second user name", {}, {"demo", "wrong", std::nullopt}, 4, "no connection", "cancelled",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ScriptedTerminal terminal{c.Answers};
    std::string report = Path("asked.json");
    std::vector<std::string> arguments = c.Arguments;
    arguments.insert(arguments.end(), {"--report", report, "Sales"});
    int refusedBefore = RefusedLogins();
    ReindexResult r = RunOnTerminal(arguments, terminal);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_NE(r.Err.find(c.Says), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(kServer), std::string::npos) << r.Err;
    EXPECT_EQ(terminal.Next, c.Answers.size());
    EXPECT_EQ(RefusedLogins() - refusedBefore, c.Refused);
    EXPECT_FALSE(terminal.Quiet);
    TqdRunReport written = Report(report);
    EXPECT_EQ(written.Outcome, c.Outcome);
    EXPECT_EQ(written.ExitCode, c.ExitCode);
  }
  EXPECT_EQ(Started(), 0);
}

// -w on a terminal: nothing is asked, the terminal is left as it is.
TEST_F(ReindexLoginTest, WOnATerminalAsksNothing) {
  ScriptedTerminal terminal{{"demo", "demo"}};
  ReindexResult r = RunOnTerminal({"-w", "--user", "demo", "--list"}, terminal);
  EXPECT_EQ(r.ExitCode, 4);
  EXPECT_NE(r.Err.find("no password given for demo on " + std::string(kServer) + " and -w forbids asking"),
            std::string::npos)
      << r.Err;
  EXPECT_EQ(terminal.Events, std::vector<std::string>{});
}

}  // namespace
}  // namespace qd::test
