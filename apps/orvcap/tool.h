// The orvcap command-line tool: global options, verbs, exit codes.
#pragma once

#include <functional>
#include <utility>
#include <iosfwd>
#include <string>
#include <vector>

namespace tool {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

struct GlobalOptions {
  std::string trace;     // --trace FILE
  std::string registry;  // --registry FILE, or ORVCAP_REGISTRY
  std::string driver;    // --driver FILE, or ORVCAP_DRIVER: the driver module to load
  bool freshRegistry = false;  // --fresh-registry: replace a registry file that cannot be read
  std::string boardFile;                                        // --board FILE
  std::vector<std::pair<std::string, std::string>> boardWords;  // --source and --fault, in order
};

struct Context {
  GlobalOptions global;
  std::vector<std::string> args;  // the verb's own arguments
  std::ostream& out;
  std::ostream& err;
};

struct Verb {
  std::string name;
  std::string summary;
  std::string usage;  // the verb's --help text after its first line
  std::function<int(Context&)> run;
  // More of the --help text that depends on the run (the driver module chosen), or none.
  std::function<std::string(const Context&)> moreHelp;
};

// The verbs, one function each in its own file.
Verb InfoVerb();
Verb SetupVerb();
Verb SettingsVerb();
Verb CaptureVerb();
Verb SnapshotVerb();
Verb DialogVerb();
Verb PreviewVerb();

int RunTool(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

// Helpers for verbs.
int Fail(Context& context, const std::string& message);        // error line on stderr, exit 1
int UsageError(Context& context, const std::string& message);  // error line and hint, exit 2
bool WantsHelp(const Context& context);
// The driver module to load: --driver, ORVCAP_DRIVER, or orvcap.drv beside the tool (a build) or
// in the module folder of the installed tree the tool belongs to.
std::string DriverPath(const Context& context);

}  // namespace tool
