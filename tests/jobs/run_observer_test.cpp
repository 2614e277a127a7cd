// The observer both front ends give a job: Stop starts no new task but
// polls the running one to its end, Abandon stops polling at once, "go on
// after a failure" covers a table whose index list cannot be read, and
// every object ends up in the record. Also the status line's words.
#include <gtest/gtest.h>

#include <sstream>

#include "base/result_codes.h"
#include "jobs/run_observer.h"
#include "jobs/run_status.h"
#include "tests/jobs/workflow_fixture.h"

namespace qd::test {
namespace {

class TqdCountingEvents : public TqdRunEvents {
 public:
  void StepBegins(const TqdRebuildStep& step) override { Begun.push_back(WorkingText("Sales", step)); }
  void ObjectEnded(const TqdReportEntry& entry) override { Ended.push_back(entry.Table + " " + entry.Index + " " + entry.State); }
  void ObjectLine(const std::string& line) override { Lines.push_back(line); }
  std::vector<std::string> Lines;
  std::vector<std::string> Begun;
  std::vector<std::string> Ended;
};

class RunObserverTest : public RebuildWorkflowTest {
 protected:
  void Observe(bool keepGoing = false, std::optional<double> timeLimit = std::nullopt, bool verbose = false) {
    observer = std::make_unique<TqdRunObserver>(TqdObserverSettings{"Sales", keepGoing, timeLimit, verbose}, record, events,
                                                TqdStopRequests{[this] { return stop; }, [this] { return abandon; }},
                                                [this] { return now; });
    workflow.SetObserver(observer.get());
  }
  std::vector<std::string> Requests() const {
    std::vector<std::string> requests;
    for (const std::string& entry : log)
      if (entry.starts_with("RebuildIndex(") || entry.starts_with("PackTable(")) requests.push_back(entry);
    return requests;
  }

  std::ostringstream err;
  TqdRunRecord record{TqdRunReport{}, "", err};
  TqdCountingEvents events;
  std::unique_ptr<TqdRunObserver> observer;
  bool stop = false;
  bool abandon = false;
};

TEST_F(RunObserverTest, StopLetsTheRunningTaskFinishAndStartsNoOther) {
  Choose(0);
  Observe();
  // Pressed while ORDERS index 1 runs.
  view.OnBetweenPolls = [this] {
    if (events.Begun.size() == 2) stop = true;
  };
  Mark();

  workflow.RebuildAlias();

  EXPECT_EQ(Requests(), (std::vector<std::string>{"RebuildIndex(ORDERS,0)=100", "RebuildIndex(ORDERS,1)=101"}));
  EXPECT_EQ(events.Ended, (std::vector<std::string>{"ORDERS Seq done", "ORDERS ByCustomer done"}));
  EXPECT_EQ(observer->Stopped(), TqdStopReason::Interrupted);
  EXPECT_EQ(observer->Done(), 2);
  // The task's end is shown; the job ends quietly, its closing step run.
  EXPECT_EQ(BarNow(TqdRebuildBar::ProgressGaugeIndex), "100/100");
  EXPECT_EQ(BarNow(TqdRebuildBar::ProgressGaugeTable), "2/3");
  EXPECT_TRUE(view.Errors.empty());
  EXPECT_TRUE(view.WindowEnabled);
  EXPECT_EQ(record.Report().Entries.size(), 2u);
}

TEST_F(RunObserverTest, AbandonStopsPollingAtOnce) {
  Choose(0);
  Observe();
  view.OnBetweenPolls = [this] { abandon = !events.Begun.empty(); };
  Mark();

  workflow.RebuildAlias();

  EXPECT_EQ(Entries("TaskStatus(").size(), 1u);
  EXPECT_EQ(events.Ended, std::vector<std::string>{"ORDERS Seq interrupted"});
  EXPECT_EQ(BarNow(TqdRebuildBar::ProgressGaugeIndex), "30/100");
  EXPECT_TRUE(view.Errors.empty());
}

// A task that never says finished holds the run no longer than its time
// limit: it is left running on the server, and no new task starts.
TEST_F(RunObserverTest, TheTimeLimitEndsTheWaitForATaskThatDoesNotFinish) {
  Choose(0);
  server.DefaultScript = std::vector<TqdStatusAnswer>(50, Running(10));
  server.OnTaskStatus = [this] { now += std::chrono::seconds(1); };
  Observe(false, 5.0);
  Mark();

  workflow.RebuildAlias();

  EXPECT_EQ(Requests().size(), 1u);
  EXPECT_LE(Entries("TaskStatus(").size(), 7u);
  EXPECT_EQ(observer->Stopped(), TqdStopReason::TimeLimit);
  EXPECT_EQ(events.Ended, std::vector<std::string>{"ORDERS Seq left running"});
  EXPECT_EQ(observer->Failures(), 0);
  EXPECT_TRUE(view.Errors.empty());
}

// Ctrl-C breaks off a poll that waits (the connection is hung up, the poll
// fails): the object is interrupted, not failed, and the job ends quietly.
// So does an alias job's index list read when the break comes.
TEST_F(RunObserverTest, AWaitBrokenOffByTheFrontEndIsNoFailure) {
  struct Case {
    const char* Name;
    const char* Failing;
    std::vector<std::string> Ended;
  };
  const Case cases[] = {{"a poll", "TaskStatus(100)", {"ORDERS Seq interrupted"}},
                        {"an index list", "SelectTable(ORDERS)", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    log.clear();
    events.Ended.clear();
    abandon = false;
    Choose(0);
    server.Failures[c.Failing] = qdErrNetTimeout;
    server.OnFailing = [this] { abandon = true; };
    Observe(true);
    Mark();

    workflow.RebuildAlias();

    EXPECT_EQ(events.Ended, c.Ended);
    EXPECT_EQ(observer->Failures(), 0);
    EXPECT_EQ(observer->Stopped(), TqdStopReason::Interrupted);
    EXPECT_TRUE(view.Errors.empty());
    server.Failures.clear();
  }
}

// -v: each object's line tells how long its task ran on the server, and
// how many polls it took.
TEST_F(RunObserverTest, VerboseLinesTellTheTasksTimeOnTheServer) {
  Choose(0, 0);
  server.Scripts["RebuildIndex(ORDERS,1)"] = {Done()};
  Observe(false, std::nullopt, true);
  workflow.RebuildTable();
  ASSERT_EQ(events.Lines.size(), 3u);
  EXPECT_NE(events.Lines[0].find(": done "), std::string::npos) << events.Lines[0];
  EXPECT_NE(events.Lines[0].find(" (task 100: "), std::string::npos) << events.Lines[0];
  EXPECT_NE(events.Lines[0].find(" s on the server, 3 polls)"), std::string::npos) << events.Lines[0];
  EXPECT_NE(events.Lines[1].find(" s on the server, 1 poll)"), std::string::npos) << events.Lines[1];
}

TEST_F(RunObserverTest, AnIndexListThatCannotBeReadIsRecordedAndTheJobGoesOn) {
  Choose(0);
  server.Failures["SelectTable(NOTES)"] = qdErrNetTimeout;
  Observe(true);
  Mark();

  workflow.RebuildAlias();

  EXPECT_EQ(observer->Failures(), 1);
  ASSERT_EQ(record.Report().Entries.size(), 6u);
  const TqdReportEntry& failed = record.Report().Entries[3];
  EXPECT_EQ(failed.Table, "NOTES");
  EXPECT_TRUE(failed.IsIndexList());
  EXPECT_FALSE(failed.IsPack());
  EXPECT_EQ(failed.State, kEntryFailed);
  EXPECT_EQ(failed.Result, qdErrNetTimeout);
  EXPECT_EQ(BarNow(TqdRebuildBar::ProgressGaugeAlias), "3/3");
  EXPECT_TRUE(view.Errors.empty());
}

// A failed index list is never taken for a done pack by a resumed run.
TEST_F(RunObserverTest, AResumedRunDoesNotSkipAfterAFailedIndexList) {
  Choose(0);
  Observe();
  TqdReportEntry listed{.Alias = "Sales", .Table = "NOTES", .Index = kIndexListName, .State = kEntryDone};
  observer->Skip({listed});
  view.Checked = true;
  Mark();

  workflow.RebuildAlias();

  EXPECT_TRUE(Logged("PackTable(NOTES)"));
  EXPECT_EQ(observer->Skipped(), 0);
}

TEST(RunStatusText, SaysWhatTheRunDoesAndHowItEnded) {
  TqdRebuildStep index{.Table = "Customers", .IndexNumber = 2, .IndexName = "ByName", .Ordinal = 3, .Count = 5};
  TqdRebuildStep pack{.Table = "Customers", .Pack = true};
  TqdRebuildStep list{.Table = "Customers", .IndexList = true};
  struct Case {
    std::string Got;
    const char* Want;
  };
  const Case cases[] = {
      {WorkingText("Sales", index), "Sales/Customers: rebuilding ByName, index 3 of 5"},
      {WorkingText("Sales", pack), "Sales/Customers: packing"},
      {DescribeStep("Sales", index), "Sales/Customers index 2 ByName"},
      {DescribeStep("Sales", list), "Sales/Customers index list"},
      {DoneText({12, 0, 0, 34}), "Done: 12 objects in 0:34"},
      {DoneText({1, 2, 3, 3700}), "Done: 1 object in 1:01:40, 2 failed, 3 skipped"},
      {FailedText("Sales/Customers pack", "Quilldrive: x"), "Failed at Sales/Customers pack: Quilldrive: x"},
      {StoppedText({5, 0, 0, 12}, "Orders", 2, 3), "Stopped after 5 objects in 0:12; left: 2 steps of Orders and 3 more tables"},
      {StoppedText({5, 0, 0, 12}, "Orders", 0, 1), "Stopped after 5 objects in 0:12; left: 1 more table"},
      {StoppedText({1, 0, 0, 1}, "Orders", 1, 0), "Stopped after 1 object in 0:01; left: 1 step of Orders"},
      {StoppedText({1, 0, 0, 1}, "Orders", 0, 0), "Stopped after 1 object in 0:01; left: nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.Got, c.Want);
}

}  // namespace
}  // namespace qd::test
