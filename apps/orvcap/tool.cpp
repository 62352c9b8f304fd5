#include "tool.h"

#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <ostream>

#include "client/output_guard.h"
#include "command_line.h"
#include "help.h"
#include "version.h"
#include "win16/host/printable.h"
#include "win16/kernel/trace.h"

namespace tool {
namespace {

// In the order of their names, as the help lists them.
const std::vector<Verb>& Verbs() {
  static const std::vector<Verb> all = [] {
    std::vector<Verb> verbs{InfoVerb(),   SetupVerb(),   SettingsVerb(), CaptureVerb(), SnapshotVerb(),
                            DialogVerb(), PreviewVerb(), ListVerb(),     SendVerb(),    CameraVerb()};
    std::sort(verbs.begin(), verbs.end(), [](const Verb& a, const Verb& b) { return a.name < b.name; });
    return verbs;
  }();
  return all;
}

const char* kProgram = "orvcap";

}  // namespace

int Fail(Context& context, const std::string& message) {
  context.err << kProgram << ": " << win16::Printable(message) << "\n";
  return kExitError;
}

int UsageError(Context& context, const std::string& message) {
  context.err << kProgram << ": " << win16::Printable(message) << " (try --help)\n";
  return kExitUsage;
}

namespace {

// A run that ends with one of these statuses failed; any other (success, a stop) ran as asked.
bool Failed(int status) { return status == kExitError || status == kExitUsage; }

// The verb's run with the trace on when --trace asks for it. The trace is checked against the
// run's files before it is opened; it takes the place of its file at the end of a run that ran
// as asked, and only where no file is at the end of one that failed.
int RunTraced(Context& context, const Command& command) {
  const std::string& trace = context.global.trace;
  std::string error;
  if (!trace.empty()) {
    if (host::Status own = client::RefuseTraceOfTheRun(context, command.files); !own) {
      return UsageError(context, own.error().Message());
    }
    if (!win16::StartTraceFile(trace, error)) return Fail(context, error);
  }
  int status = command.run(context);
  const bool failed = Failed(status);
  bool kept = false;
  // A trace that lost lines is a failed run, though the verb itself succeeded.
  if (!win16::StopTrace(&error, failed ? win16::TracePlacement::WhereNoneIs : win16::TracePlacement::OverAnyFile,
                        &kept)) {
    Fail(context, error);
    if (status == kExitOk) status = kExitError;
  } else if (kept) {
    context.err << kProgram << ": note: "
                << win16::Printable("the run failed, so its trace is dropped: " + trace + " is left as it was") << "\n";
  }
  return status;
}

int ParseAndRun(Context& context, const std::vector<std::string>& argv) {
  if (const char* env = std::getenv("ORVCAP_REGISTRY"); env != nullptr) context.global.registry = env;
  auto command = ParseCommandLine(argv, Verbs(), context.global);
  if (!command) return UsageError(context, command.error().Message());
  switch (command->kind) {
    case Command::Kind::ToolHelp:
      PrintToolHelp(context.out, Verbs());
      return kExitOk;
    case Command::Kind::NoVerb:
      PrintToolHelp(context.err, Verbs());
      return kExitUsage;
    case Command::Kind::VerbHelp:
      PrintVerbHelp(context.out, *command->verb);
      if (command->verb->moreHelp) context.out << command->verb->moreHelp(context);
      return kExitOk;
    case Command::Kind::BoardHelp:
      context.out << BoardOptionsHelp();
      return kExitOk;
    case Command::Kind::Version:
      return PrintVersion(context);
    case Command::Kind::Run:
      break;
  }
  return RunTraced(context, *command);
}

}  // namespace

int RunTool(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Context context{GlobalOptions{}, out, err};
  try {
    return ParseAndRun(context, argv);
  } catch (const std::exception& e) {
    win16::StopTrace(nullptr, win16::TracePlacement::WhereNoneIs);
    return Fail(context, std::string("unexpected failure: ") + e.what());
  } catch (...) {
    win16::StopTrace(nullptr, win16::TracePlacement::WhereNoneIs);
    return Fail(context, "unexpected failure");
  }
}

}  // namespace tool
