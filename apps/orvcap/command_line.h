// The command line, parsed with CLI11: the verbs as subcommands, each defining its own options;
// the global and board options accepted before or after the verb; `--opt=value` and
// `--opt value`. What is wrong with a command line comes back as one usage error line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/expected.h"
#include "tool.h"

namespace tool {

// What a command line asks for.
struct Command {
  enum class Kind {
    Run,        // a verb, with its options
    ToolHelp,   // --help, or help without a topic
    VerbHelp,   // VERB --help, or help VERB
    BoardHelp,  // help board
    Version,    // --version
    NoVerb,     // nothing to do: the help goes to stderr
  };
  Kind kind = Kind::NoVerb;
  const Verb* verb = nullptr;
  VerbRun run;
  std::vector<NamedFile> files;  // the files the verb's options name ("-" is none)
};

// Parses `argv` (without the program's name) into `global` and the options of the verb named.
// The board words are checked here, so that a bad one is a usage error.
host::Expected<Command> ParseCommandLine(const std::vector<std::string>& argv, std::span<const Verb> verbs,
                                         GlobalOptions& global);

// Helpers for the verbs' definitions. The words after the verb's name that are no options:
void AddArguments(CLI::App& app, std::vector<std::string>& args);
// The run of a verb that takes no arguments: "VERB takes no arguments" for any.
VerbRun WithoutArguments(CLI::App& app, const std::string& verb, VerbRun run);
// An option with a value, left empty when it is not given.
void AddOptionalValue(CLI::App& app, const std::string& names, std::optional<std::string>& value);
// An option with a value that may be given again: every value, in order.
void AddRepeatedValue(CLI::App& app, const std::string& names, std::vector<std::string>& values);
// An option without a value.
void AddFlag(CLI::App& app, const std::string& names, bool& value);
// An option whose value is a file name; `what` is what messages call the file ("the script").
void AddFileOption(CLI::App& app, const std::string& names, std::string& path, const std::string& what);

}  // namespace tool
