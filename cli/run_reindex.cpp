// The run from its arguments to its exit code: options, the report of an
// earlier run for --resume (checked before anything is sent), the report
// of this one, and the component layer around the part that talks to the
// server. The report's last state is written whatever the outcome.
#include "cli/run_reindex.h"

#include <filesystem>
#include <variant>

#include "base/code_page.h"
#include "cli/connected_run.h"
#include "comms/QDCLCfg.h"
#include "comms/QDClComm.h"
#include "components/QDDB.h"

namespace qd {
namespace {

TqdReportScope ScopeOf(const TqdReindexOptions& o) { return {o.Alias, o.Table, o.Index, o.Pack}; }

std::string Describe(const TqdReportScope& scope) {
  std::string text = scope.Alias;
  for (const std::string* part : {&scope.Table, &scope.Index})
    if (!part->empty()) text += " " + *part;
  return text + (scope.Pack ? " --pack" : "");
}

// The done entries of the report to resume, or why it cannot be resumed.
std::variant<std::vector<TqdReportEntry>, std::string> EarlierDone(const TqdReindexOptions& options,
                                                                   std::ostream& err) {
  // The first night of "--resume run.json --report run.json": nothing to
  // resume yet. A path that exists but cannot be read is still an error.
  std::error_code missing;
  if (!std::filesystem::exists(options.ResumePath, missing) && !missing) {
    err << "qd-reindex: " << options.ResumePath << " does not exist yet; starting a fresh run\n";
    return std::vector<TqdReportEntry>{};
  }
  std::string error;
  std::optional<TqdRunReport> earlier = ReadReportFile(options.ResumePath, error);
  if (!earlier) return "qd-reindex: " + error;
  if (earlier->Scope != ScopeOf(options))
    return "qd-reindex: " + options.ResumePath + " is the report of \"" + Describe(earlier->Scope) +
           "\", not of \"" + Describe(ScopeOf(options)) + "\"";
  std::vector<TqdReportEntry> done;
  for (const TqdReportEntry& entry : earlier->Entries)
    if (entry.State == kEntryDone) done.push_back(entry);
  return done;
}

TqdRunEnd Connected(const TqdReindexOptions& options, const TqdReindexIo& io, TqdRunRecord& record) {
  TqdProgressMode mode = options.Quiet || options.List || options.Plan ? TqdProgressMode::Quiet
                         : io.OutIsTerminal                            ? TqdProgressMode::Terminal
                                                                       : TqdProgressMode::Lines;
  TqdProgressDisplay display(io.Out, mode);
  TqdRunEnd end;
  // Ctrl-C and SIGTERM end every wait for the server within a breath.
  SetRequestWaitBreak([&io] { return InterruptAsked(io); });
  InitializeComponentLayer();
  try {
    // The single-user transport reaches whatever server runs on this
    // machine: a name given on the command line could not be checked.
    if (!options.Server.empty() && options.Server != kLocalServerName &&
        GetDefaultProtocolClass() == &SingleUserProtocolClass()) {
      FinalizeComponentLayer();
      return TqdRunEnd{kExitNoConnection, "no connection",
                       "qd-reindex: no server answers to " + options.Server +
                           ": the client settings choose the single-user transport, which reaches only the \"" +
                           kLocalServerName + "\""};
    }
    if (!options.Server.empty()) DefaultCommsEngine()->SetServerName(options.Server);
    TqdConnectedRun run(options, io, record, display);
    end = run.Run();
  } catch (const std::exception& e) {
    end = InterruptAsked(io) ? InterruptedEnd(io) : TqdRunEnd{kExitFailed, "failed", e.what()};
  }
  FinalizeComponentLayer();
  SetRequestWaitBreak({});
  return end;
}

}  // namespace

int RunReindex(const std::vector<std::string>& arguments, const TqdReindexIo& io) {
  auto parsed = ParseReindexOptions(arguments);
  if (auto* early = std::get_if<TqdEarlyExit>(&parsed)) {
    (early->ExitCode == kExitDone ? io.Out : io.Err) << early->Text;
    return early->ExitCode;
  }
  const TqdReindexOptions& options = std::get<TqdReindexOptions>(parsed);
  TqdRunReport initial;
  initial.Scope = ScopeOf(options);
  initial.KeepGoing = options.KeepGoing;
  initial.TimeLimitSeconds = options.TimeLimitSeconds;
  initial.Arguments = options.Arguments;
  if (!options.ResumePath.empty()) {
    auto earlier = EarlierDone(options, io.Err);
    if (auto* error = std::get_if<std::string>(&earlier)) {
      io.Err << *error << '\n';
      return kExitUsage;
    }
    // Carried over first, so a run that ends early still reports them.
    initial.Entries = std::get<std::vector<TqdReportEntry>>(earlier);
  }
  TqdRunRecord record(std::move(initial), options.ReportPath, io.Err);
  // A night's run whose report cannot be written does not start.
  if (record.WriteFailed()) return kExitUsage;
  TqdRunEnd end = Connected(options, io, record);
  record.Finish(end.Outcome, end.ExitCode, end.Message);
  if (!end.Message.empty()) io.Err << PrintableText(end.Message) << '\n';
  return end.ExitCode;
}

}  // namespace qd
