// The orvcap command-line tool: global options, verbs, exit codes.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "client/context.h"

namespace CLI {
class App;
}

namespace tool {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

// The most frames a verb is asked to take.
constexpr std::int64_t kMaxFrameCount = 1'000'000'000;

using client::Context;
using client::GlobalOptions;
using client::NamedFile;

// A verb's work once the command line is parsed: its own usage checks first (UsageError), then
// the run. Returns the exit status.
using VerbRun = std::function<int(Context&)>;

struct Verb {
  std::string name;
  std::string summary;
  std::string usage;  // the verb's --help text after its first line
  // Adds the verb's options and arguments to its subcommand, bound to what the returned run reads.
  std::function<VerbRun(CLI::App&)> define;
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
Verb ListVerb();
Verb SendVerb();
Verb CameraVerb();

int RunTool(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

// Helpers for verbs.
int Fail(Context& context, const std::string& message);        // error line on stderr, exit 1
int UsageError(Context& context, const std::string& message);  // error line and hint, exit 2
// Marks an option's value as a file name, for its messages ("--trace needs a file name").
constexpr const char* kFileValue = "FILE";
// The line every verb's help ends with: where the board options are described.
std::string BoardOptionsReference();

}  // namespace tool
