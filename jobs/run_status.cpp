#include "jobs/run_status.h"

#include "base/code_page.h"
#include <algorithm>

#include "jobs/run_estimate.h"

namespace qd {
namespace {

std::string Count(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string CountsText(const TqdRunCounts& counts) {
  std::string text = Count(counts.Done, "object", "objects") + " in " + FormatDuration(counts.Seconds);
  if (counts.Failed > 0) text += ", " + std::to_string(counts.Failed) + " failed";
  if (counts.Skipped > 0) text += ", " + std::to_string(counts.Skipped) + " skipped";
  return text;
}

// Names are shown escaped: a control character in one never reaches a
// terminal or a label.
std::string Object(const std::string& alias, const TqdRebuildStep& step) {
  return PrintableText(alias) + "/" + PrintableText(step.Table);
}

}  // namespace

std::string DescribeStep(const std::string& alias, const TqdRebuildStep& step) {
  std::string what = Object(alias, step);
  if (step.Pack) return what + " pack";
  if (step.IndexList) return what + " index list";
  return what + " index " + std::to_string(step.IndexNumber) + " " + PrintableText(step.IndexName);
}

std::string WorkingText(const std::string& alias, const TqdRebuildStep& step) {
  std::string what = Object(alias, step) + ": ";
  if (step.Pack) return what + "packing";
  if (step.IndexList) return what + "reading the index list";
  std::string text = what + "rebuilding " + PrintableText(step.IndexName) + ", index " + std::to_string(step.Ordinal);
  if (step.Count > 0) text += " of " + std::to_string(step.Count);
  return text;
}

std::string DoneText(const TqdRunCounts& counts) { return "Done: " + CountsText(counts); }

std::string FailedText(const std::string& object, const std::string& message) {
  if (object.empty()) return "Failed: " + message;
  return "Failed at " + object + ": " + message;
}

TqdWorkLeft WorkLeft(TqdRunScope scope, const TqdBars& bars) {
  const TqdBarState& table = bars[static_cast<size_t>(TqdRebuildBar::ProgressGaugeTable)];
  const TqdBarState& alias = bars[static_cast<size_t>(TqdRebuildBar::ProgressGaugeAlias)];
  TqdWorkLeft left;
  if (scope != TqdRunScope::Index) left.Steps = std::max(0, table.Max - table.Position);
  if (scope == TqdRunScope::Alias) left.Tables = std::max(0, alias.Max - alias.Position - (left.Steps > 0 ? 1 : 0));
  return left;
}

std::string StoppedText(const TqdRunCounts& counts, const std::string& table, int stepsLeft, int tablesLeft) {
  std::string text = "Stopped after " + CountsText(counts);
  std::string left;
  if (stepsLeft > 0) left = Count(stepsLeft, "step", "steps") + " of " + PrintableText(table);
  if (tablesLeft > 0) {
    if (!left.empty()) left += " and ";
    left += Count(tablesLeft, "more table", "more tables");
  }
  return text + "; left: " + (left.empty() ? std::string("nothing") : left);
}

}  // namespace qd
