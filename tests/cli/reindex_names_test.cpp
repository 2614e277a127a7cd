// Names as a legacy server holds them: bytes in its code page, and some
// made to harm a terminal. qd-reindex shows them as UTF-8 text with every
// control character escaped, writes them into a report that stays JSON,
// and finds a table the user names in UTF-8.
#include <filesystem>

#include "jobs/run_report.h"
#include "tests/cli/reindex_fixture.h"

namespace qd::test {
namespace {

// "Café", a screen clear and a forged output line, in Windows-1252 (within
// the 31 characters of a table name, and without the slash the server
// takes for a path).
const std::string kWireName = "Caf\xe9\x1b[2J\nStock-FAKE: done";
const std::string kUtf8Name = "Caf\xc3\xa9\x1b[2J\nStock-FAKE: done";
const std::string kShownName = "Caf\xc3\xa9\\x1b[2J\\x0aStock-FAKE: done";

class ReindexNamesTest : public ReindexServerTest {
 protected:
  int Tables() const override { return 2; }  // Sales: Customers; Stock: Orders
  void PrepareData() override {
    TqdTableStore store(std::filesystem::canonical(dir_.Path() + "/sales").string());
    store.RenameTable("Customers", kWireName);
  }
};

bool HasRawControl(const std::string& text) {
  for (char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f) return true;
  return false;
}

TEST_F(ReindexNamesTest, AreShownAsTextAndEscaped) {
  ReindexResult listed = Run(WithUser({"--list", "Sales"}), Environment());
  ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
  EXPECT_EQ(listed.Out, kShownName + "\n");

  std::string report = Path("names.json");
  ReindexResult run = Run(WithUser({"--report", report, "Sales"}), Environment());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_FALSE(HasRawControl(run.Out + run.Err)) << run.Out << run.Err;
  // Each object line starts with the escaped name: none is forged.
  size_t summary = run.Out.rfind("Done: ");
  ASSERT_NE(summary, std::string::npos) << run.Out;
  for (size_t at = 0; at < summary; at = run.Out.find('\n', at) + 1)
    EXPECT_EQ(run.Out.compare(at, 6 + kShownName.size(), "Sales/" + kShownName), 0) << run.Out.substr(at);
  std::string error;
  std::optional<TqdRunReport> written = ReadReportFile(report, error);
  ASSERT_TRUE(written) << error;
  EXPECT_EQ(written->Outcome, "done");
  ASSERT_FALSE(written->Entries.empty());
  EXPECT_EQ(written->Entries.front().Table, kUtf8Name);
}

TEST_F(ReindexNamesTest, ATableNamedInUtf8IsFoundOnTheServer) {
  ReindexResult run = Run(WithUser({"--report", Path("one.json"), "Sales", kUtf8Name, "1"}), Environment());
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(Finished("rebuild"), 1);
  ReindexResult plan = Run(WithUser({"--plan", "Sales", kUtf8Name}), Environment());
  ASSERT_EQ(plan.ExitCode, 0) << plan.Err;
  EXPECT_NE(plan.Out.find("  " + kShownName + " ("), std::string::npos) << plan.Out;
}

}  // namespace
}  // namespace qd::test
