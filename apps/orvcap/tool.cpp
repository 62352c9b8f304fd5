#include "tool.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>

#include "win16/printable.h"
#include "win16/trace.h"

namespace tool {
namespace {

const std::map<std::string, Verb>& verbs() {
  static const std::map<std::string, Verb> v = [] {
    std::map<std::string, Verb> all;
    for (Verb verb : {InfoVerb(), SetupVerb(), SettingsVerb(), CaptureVerb(), SnapshotVerb(), DialogVerb(),
                      PreviewVerb()}) {
      all[verb.name] = std::move(verb);
    }
    return all;
  }();
  return v;
}

const char* kProgram = "orvcap";

void PrintHelp(std::ostream& out) {
  out << "usage: " << kProgram << " [--trace FILE] [--registry FILE] [--fresh-registry] [--driver FILE]\n              [--board FILE] [--source ...] [--fault ...] VERB [ARGS]\n\n"
      << "Video capture from the emulated graphics board through the ORVCAP capture driver.\n\n"
      << "verbs:\n";
  for (const auto& [name, verb] : verbs()) {
    out << "  " << name << std::string(name.size() < 12 ? 12 - name.size() : 1, ' ') << verb.summary << "\n";
  }
  out << "\nglobal options:\n"
      << "  --trace FILE     write every call the driver makes to its platform, one JSON object a line\n"
      << "  --registry FILE  the registry store (default: ORVCAP_REGISTRY, or orvcap/registry.reg\n"
      << "                   under the XDG config directory)\n"
      << "  --fresh-registry start the registry store afresh when its file cannot be read\n"
      << "  --driver FILE    the driver module to load (default: ORVCAP_DRIVER, or orvcap.drv beside\n"
      << "                   this program, or in the module folder of its installed tree)\n"
      << "  --board FILE, --source INPUT=PICTURE[:STANDARD], --source INPUT=file:PATH[:...], --fault FAULT\n"
      << "                   the emulated board: see any verb's --help\n"
      << "  --help           this text; VERB --help tells about one verb\n";
}

std::string ExecutableDir() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace

int Fail(Context& context, const std::string& message) {
  context.err << kProgram << ": " << win16::Printable(message) << "\n";
  return kExitError;
}

int UsageError(Context& context, const std::string& message) {
  context.err << kProgram << ": " << win16::Printable(message) << " (try --help)\n";
  return kExitUsage;
}

bool WantsHelp(const Context& context) {
  for (const auto& a : context.args) {
    if (a == "--help" || a == "-h") return true;
  }
  return false;
}

std::string DriverPath(const Context& context) {
  if (!context.global.driver.empty()) return context.global.driver;
  if (const char* env = std::getenv("ORVCAP_DRIVER"); env != nullptr && *env != '\0') return env;
  // Beside the tool in a build, in the module folder of an installed tree.
  const std::string beside = ExecutableDir() + "/orvcap.drv";
  const std::string installed =
      (std::filesystem::path(ExecutableDir()) / ORVCAP_MODULEDIR_FROM_BINDIR / "orvcap.drv").lexically_normal();
  std::error_code ec;
  return std::filesystem::exists(beside, ec) || !std::filesystem::exists(installed, ec) ? beside : installed;
}

namespace {

int ParseAndRun(Context& context, const std::vector<std::string>& argv) {
  std::ostream& out = context.out;
  if (const char* env = std::getenv("ORVCAP_REGISTRY"); env != nullptr) context.global.registry = env;
  std::size_t i = 0;
  for (; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argv.size()) return false;
      into = argv[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      PrintHelp(out);
      return kExitOk;
    } else if (a == "--trace") {
      if (!value(context.global.trace)) return UsageError(context, "--trace needs a file name");
    } else if (a == "--registry") {
      if (!value(context.global.registry)) return UsageError(context, "--registry needs a file name");
    } else if (a == "--board") {
      if (!value(context.global.boardFile)) return UsageError(context, "--board needs a file name");
    } else if (a == "--source" || a == "--fault") {
      std::string word;
      if (!value(word)) return UsageError(context, a + " needs a value");
      context.global.boardWords.emplace_back(a.substr(2), word);
    } else if (a == "--fresh-registry") {
      context.global.freshRegistry = true;
    } else if (a == "--driver") {
      if (!value(context.global.driver)) return UsageError(context, "--driver needs a file name");
    } else if (!a.empty() && a[0] == '-') {
      return UsageError(context, "unknown option " + a);
    } else {
      break;
    }
  }
  if (i == argv.size()) {
    PrintHelp(context.err);
    return kExitUsage;
  }
  auto it = verbs().find(argv[i]);
  if (it == verbs().end()) return UsageError(context, "unknown verb " + argv[i]);
  const Verb& verb = it->second;
  context.args.assign(argv.begin() + static_cast<std::ptrdiff_t>(i) + 1, argv.end());
  if (WantsHelp(context)) {
    out << "usage: " << kProgram << " " << verb.name << " " << verb.usage;
    if (verb.moreHelp) out << verb.moreHelp(context);
    return kExitOk;
  }
  std::string error;
  if (!context.global.trace.empty() && !win16::StartTraceFile(context.global.trace, error)) {
    return Fail(context, error);
  }
  int status = verb.run(context);
  // A trace that lost lines is a failed run, though the verb itself succeeded.
  if (!win16::StopTrace(&error)) {
    Fail(context, error);
    if (status == kExitOk) status = kExitError;
  }
  return status;
}

}  // namespace

int RunTool(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err) {
  Context context{GlobalOptions{}, {}, out, err};
  try {
    return ParseAndRun(context, argv);
  } catch (const std::exception& e) {
    win16::StopTrace();
    return Fail(context, std::string("unexpected failure: ") + e.what());
  } catch (...) {
    win16::StopTrace();
    return Fail(context, "unexpected failure");
  }
}

}  // namespace tool
