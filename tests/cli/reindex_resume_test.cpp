// Runs cut short against a qd-server with a larger alias: a run stopped by
// --time-limit whose report a second run resumes (each object done once
// over both runs, but the one left running at the limit), a report made for other options refused, and
// Ctrl-C in the middle of a run (exit 130, the report written, the task
// that was running left to the server).
#include <signal.h>

#include "jobs/run_report.h"
#include "tests/cli/reindex_fixture.h"

namespace qd::test {
namespace {

class ReindexCutShortTest : public ReindexServerTest {
 protected:
  int Tables() const override { return 40; }  // 20 in Sales

  TqdRunReport Report(const std::string& path) {
    std::string error;
    std::optional<TqdRunReport> report = ReadReportFile(path, error);
    EXPECT_TRUE(report) << error;
    return report.value_or(TqdRunReport{});
  }
  static size_t Count(const TqdRunReport& report, const char* state) {
    return static_cast<size_t>(std::count_if(report.Entries.begin(), report.Entries.end(),
                                             [&](const TqdReportEntry& e) { return e.State == state; }));
  }
};

TEST_F(ReindexCutShortTest, ReportOfARunCutByTheTimeLimitIsResumed) {
  std::string first = Path("first.json"), second = Path("second.json");
  ReindexResult cut = Run(WithUser({"--pack", "--time-limit", "0.3", "--report", first, "Sales"}), Environment());
  TqdRunReport cutReport = Report(first);
  int tasksBefore = Started();
  size_t doneBefore = Count(cutReport, kEntryDone);
  // A busy machine may let no task finish within the limit, a fast one all.
  ASSERT_TRUE(cut.ExitCode == 3 || cut.ExitCode == 0) << cut.Err;
  EXPECT_EQ(cutReport.ExitCode, cut.ExitCode);
  EXPECT_EQ(cutReport.Outcome, cut.ExitCode == 3 ? "time limit" : "done");
  // The task running at the limit is left to the server (and done again
  // by the resumed run): it may finish there at any time, or never.
  size_t leftRunning = Count(cutReport, kEntryLeftRunning);
  EXPECT_LE(leftRunning, 1u);
  EXPECT_EQ(doneBefore + leftRunning, cutReport.Entries.size());
  EXPECT_GE(tasksBefore, static_cast<int>(doneBefore));
  EXPECT_LE(tasksBefore, static_cast<int>(doneBefore + leftRunning));
  EXPECT_FALSE(cutReport.End.empty());

  ReindexResult resumed = Run(WithUser({"--pack", "--resume", first, "--report", second, "Sales"}), Environment());
  EXPECT_EQ(resumed.ExitCode, 0) << resumed.Err;
  TqdRunReport whole = Report(second);
  // 20 tables: a pack and at least two rebuilds each, every one once.
  EXPECT_GE(whole.Entries.size(), 60u);
  EXPECT_EQ(Count(whole, kEntryDone), whole.Entries.size());
  const int startedAfter = Started();
  EXPECT_GE(startedAfter, static_cast<int>(whole.Entries.size()));
  EXPECT_LE(startedAfter, static_cast<int>(whole.Entries.size() + leftRunning));
  // An object line each, and the summary.
  EXPECT_EQ(std::count(resumed.Out.begin(), resumed.Out.end(), '\n'), static_cast<long>(whole.Entries.size()) + 1);
  for (size_t i = 0; i < doneBefore; ++i) EXPECT_EQ(ReportToJson({.Entries = {whole.Entries[i]}}),
                                                    ReportToJson({.Entries = {cutReport.Entries[i]}}));

  // Resuming the complete report sends nothing more.
  ReindexResult again = Run(WithUser({"--pack", "--resume", second, "Sales"}), Environment());
  EXPECT_EQ(again.ExitCode, 0) << again.Err;
  EXPECT_LE(Started(), startedAfter + static_cast<int>(leftRunning));
  size_t skipped = 0;
  for (size_t at = again.Out.find("done before, skipped"); at != std::string::npos;
       at = again.Out.find("done before, skipped", at + 1))
    ++skipped;
  EXPECT_EQ(skipped, whole.Entries.size()) << again.Out;
}

TEST_F(ReindexCutShortTest, AReportOfOtherOptionsIsNotResumed) {
  std::string report = Path("table.json");
  ReindexResult table = Run(WithUser({"--report", report, "Sales", "Customers"}), Environment());
  ASSERT_EQ(table.ExitCode, 0) << table.Err;
  int tasks = Started();
  for (std::vector<std::string> other : {std::vector<std::string>{"Sales"},
                                         std::vector<std::string>{"--pack", "Sales", "Customers"},
                                         std::vector<std::string>{"Stock", "Customers"}}) {
    other.insert(other.begin(), {"--resume", report});
    ReindexResult r = Run(WithUser(other), Environment());
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find("is the report of \"Sales Customers\""), std::string::npos) << r.Err;
  }
  std::ofstream(Path("garbage.json")) << "{\"entries\": ";
  ReindexResult garbage = Run(WithUser({"--resume", Path("garbage.json"), "Sales"}), Environment());
  EXPECT_EQ(garbage.ExitCode, 2);
  EXPECT_NE(garbage.Err.find("not a qd-reindex report"), std::string::npos) << garbage.Err;
  EXPECT_EQ(Started(), tasks);

  // The pattern for a nightly job: the first night has no report yet.
  std::string nightly = Path("nightly.json");
  ReindexResult first = Run(WithUser({"--resume", nightly, "--report", nightly, "Sales", "Customers"}), Environment());
  EXPECT_EQ(first.ExitCode, 0) << first.Err;
  EXPECT_EQ(first.Err, "qd-reindex: " + nightly + " does not exist yet; starting a fresh run\n");
  EXPECT_EQ(Report(nightly).Outcome, "done");
  EXPECT_GT(Started(), tasks);
}

// A resumed run that writes over the report it resumes keeps what that
// report had done, also when it ends before any task (here: refused).
TEST_F(ReindexCutShortTest, ResumingIntoTheSameReportLosesNothingWhenItEndsEarly) {
  std::string report = Path("same.json");
  ReindexResult first = Run(WithUser({"--report", report, "Sales", "Customers"}), Environment());
  ASSERT_EQ(first.ExitCode, 0) << first.Err;
  size_t done = Report(report).Entries.size();
  ASSERT_GT(done, 1u);
  ReindexResult refused =
      Run(WithUser({"--resume", report, "--report", report, "Sales", "Customers"}), Environment("wrong"));
  EXPECT_EQ(refused.ExitCode, 4);
  TqdRunReport after = Report(report);
  EXPECT_EQ(after.ExitCode, 4);
  EXPECT_EQ(Count(after, kEntryDone), done);
}

// Ctrl-C, and SIGTERM as a service manager sends it, end the run alike.
TEST_F(ReindexCutShortTest, CtrlCLeavesTheTaskToTheServerAndWritesTheReport) {
  const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (auto [signal, exitCode] : signals) {
    SCOPED_TRACE(signal);
    std::string report = Path(signal == SIGINT ? "interrupted.json" : "terminated.json");
    ReindexProcess process(WithUser({"--pack", "--report", report, "Sales"}), Environment());
    TqdRunReport running;
    ReindexResult r = Draining([&] {
      // After the first object, in the middle of the run.
      EXPECT_TRUE(process.ReadUntil(": done ", 120));
      running = Report(report);
      process.Signal(signal);
      return process.Wait(120);
    });
    EXPECT_EQ(running.Outcome, "running");
    EXPECT_FALSE(running.ExitCode);
    EXPECT_EQ(r.ExitCode, exitCode) << r.Err;
    EXPECT_NE(r.Err.find(signal == SIGINT ? "interrupted" : "terminated"), std::string::npos) << r.Err;
    EXPECT_NE(r.Out.find("\nStopped after "), std::string::npos) << r.Out;
    TqdRunReport written = Report(report);
    EXPECT_EQ(written.ExitCode, exitCode);
    EXPECT_EQ(written.Outcome, "interrupted");
    EXPECT_FALSE(written.End.empty());
    ASSERT_FALSE(written.Entries.empty());
    EXPECT_LT(written.Entries.size(), 60u);
    // Every entry but an interrupted last one is done; an interrupted one
    // names the task left running.
    for (size_t i = 0; i + 1 < written.Entries.size(); ++i) EXPECT_EQ(written.Entries[i].State, kEntryDone);
    const TqdReportEntry& last = written.Entries.back();
    if (last.State == kEntryInterrupted) {
      EXPECT_NE(last.Message.find("left to finish on the server"), std::string::npos);
    } else {
      EXPECT_EQ(last.State, kEntryDone);
    }
  }
}

// A server that stops answering in the middle of a task (here: stopped
// with SIGSTOP; its kernel still holds the connection open) holds the run
// neither past Ctrl-C nor past the time limit, though the keep-alive would
// take some 17 s to give up on it.
TEST_F(ReindexCutShortTest, ASilentServerHoldsTheRunNeitherPastCtrlCNorPastTheTimeLimit) {
  struct Case {
    const char* Name;
    std::vector<std::string> Options;
    bool CtrlC;
    int ExitCode;
    const char* State;  // of the last entry, when it is not done
  };
  const Case cases[] = {{"Ctrl-C", {}, true, 130, kEntryInterrupted},
                        {"time limit", {"--time-limit", "3"}, false, 3, kEntryLeftRunning}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string report = Path("silent.json");
    std::vector<std::string> arguments = c.Options;
    arguments.insert(arguments.end(), {"--report", report, "Sales"});
    ReindexProcess process(WithUser(arguments), Environment());
    ReindexResult r = Draining([&] {
      EXPECT_TRUE(process.ReadUntil(": done ", 120));
      kill(server_->Pid(), SIGSTOP);
      if (c.CtrlC) process.Signal(SIGINT);
      ReindexResult result = process.Wait(120);
      kill(server_->Pid(), SIGCONT);
      return result;
    });
    EXPECT_EQ(r.ExitCode, c.ExitCode) << r.Err;
    EXPECT_LT(r.Seconds, 12) << r.Err;
    TqdRunReport written = Report(report);
    EXPECT_EQ(written.ExitCode, c.ExitCode);
    ASSERT_FALSE(written.Entries.empty());
    const TqdReportEntry& last = written.Entries.back();
    if (last.State != kEntryDone) {
      EXPECT_EQ(last.State, c.State) << last.Message;
    }
    for (const TqdReportEntry& entry : written.Entries) EXPECT_NE(entry.State, kEntryFailed) << entry.Message;
  }
}

}  // namespace
}  // namespace qd::test
