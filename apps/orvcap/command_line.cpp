#include "command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

#include "board/board_config.h"
#include "help.h"
#include "nearest_word.h"

namespace tool {
namespace {

constexpr const char* kBoardTopic = "board";

void DefineGlobalOptions(CLI::App& app, GlobalOptions& global) {
  AddFileOption(app, "--trace", global.trace, "the trace file");
  AddFileOption(app, "--registry", global.registry, "the registry store");
  AddFileOption(app, "--driver", global.driver, "the driver module");
  AddFileOption(app, "--board", global.boardFile, "the board file");
  AddFlag(app, "--fresh-registry", global.freshRegistry);
  // The board words keep their order across both options: a later word changes what an earlier set.
  for (const char* kind : {"source", "fault"}) {
    app.add_option_function<std::string>(
           std::string("--") + kind,
           [&global, kind](const std::string& word) { global.boardWords.emplace_back(kind, word); })
        ->trigger_on_parse()
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  }
}

// The option of the command line named `name` (as CLI11 names it), in the tool or a verb.
const CLI::Option* FindOption(const CLI::App& app, const std::string& name) {
  if (const CLI::Option* option = app.get_option_no_throw(name)) return option;
  for (const CLI::App* verb : app.get_subcommands([](const CLI::App*) { return true; })) {
    if (const CLI::Option* option = verb->get_option_no_throw(name)) return option;
  }
  return nullptr;
}

// CLI11's own message for what it refuses, in the tool's words where it names a missing value.
std::string ParseErrorMessage(const CLI::App& app, const CLI::ParseError& e) {
  std::string what = e.what();
  const std::size_t colon = what.find(':');
  const bool missingValue = dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && colon != std::string::npos &&
                            what.ends_with(" missing");
  if (!missingValue) return what;
  const std::string name = what.substr(0, colon);
  const CLI::Option* option = FindOption(app, name);
  return name + (option != nullptr && option->get_type_name() == kFileValue ? " needs a file name" : " needs a value");
}

// "; did you mean WORD?" for the known word nearest a misspelt one, or nothing.
std::string Suggestion(std::string_view word, std::span<const std::string> known, std::string_view prefix = "") {
  std::optional<std::string> nearest = NearestWord(word, known);
  return nearest ? "; did you mean " + std::string(prefix) + *nearest + "?" : "";
}

// The verbs' names, help among them, for the suggestions.
std::vector<std::string> VerbNames(std::span<const Verb> verbs) {
  std::vector<std::string> names;
  for (const Verb& verb : verbs) names.push_back(verb.name);
  names.push_back(HelpVerb().name);
  return names;
}

// The long names (without their dashes) of the tool's options and of the verb given.
std::vector<std::string> LongOptionNames(const CLI::App& app, const CLI::App* verb) {
  std::vector<std::string> names;
  for (const CLI::App* defining : {&app, verb}) {
    if (defining == nullptr) continue;
    for (const CLI::Option* option : defining->get_options()) {
      for (const std::string& name : option->get_lnames()) names.push_back(name);
    }
  }
  return names;
}

// The first word CLI11 left over: an option no one defines, a verb that does not exist, or an
// argument a verb does not take. A misspelt long option or verb names the nearest one.
std::string LeftOverMessage(const std::string& word, const CLI::App& app, const CLI::App* verb,
                            std::span<const Verb> verbs) {
  if (word.starts_with("--")) {
    const std::string name = word.substr(2, word.find('=') - 2);
    return "unknown option " + word + Suggestion(name, LongOptionNames(app, verb), "--");
  }
  if (word.starts_with("-")) return "unknown option " + word;
  if (verb != nullptr) return "unexpected argument " + word;
  return "unknown verb " + word + Suggestion(word, VerbNames(verbs));
}

host::Status CheckBoardWords(const GlobalOptions& global) {
  board::BoardConfig scratch;
  for (const auto& [kind, word] : global.boardWords) {
    if (host::Status applied = board::ApplyBoardWord(kind, word, scratch); !applied) return applied;
  }
  return {};
}

// The files the options of a verb name, as AddFileOption describes them; "-" names none.
std::vector<NamedFile> FilesNamed(const CLI::App& verb) {
  std::vector<NamedFile> files;
  for (const CLI::Option* option : verb.get_options()) {
    if (option->get_type_name() != kFileValue || option->count() == 0) continue;
    std::string path = option->as<std::string>();
    if (!path.empty() && path != "-") files.push_back({option->get_description(), std::move(path)});
  }
  return files;
}

host::Expected<Command> HelpCommand(const std::vector<std::string>& topics, std::span<const Verb> verbs) {
  if (topics.empty()) return Command{Command::Kind::ToolHelp, nullptr, {}};
  if (topics.size() > 1) return host::Error{"help takes one topic"};
  if (topics[0] == kBoardTopic) return Command{Command::Kind::BoardHelp, nullptr, {}};
  if (topics[0] == HelpVerb().name) return Command{Command::Kind::VerbHelp, &HelpVerb(), {}};
  auto verb = std::find_if(verbs.begin(), verbs.end(), [&](const Verb& v) { return v.name == topics[0]; });
  if (verb == verbs.end()) {
    std::vector<std::string> topicNames = VerbNames(verbs);
    topicNames.push_back(kBoardTopic);
    return host::Error{"no help on " + topics[0] + " (a verb, or board)" + Suggestion(topics[0], topicNames)};
  }
  return Command{Command::Kind::VerbHelp, &*verb, {}};
}

}  // namespace

void AddArguments(CLI::App& app, std::vector<std::string>& args) {
  app.add_option("args", args)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

VerbRun WithoutArguments(CLI::App& app, const std::string& verb, VerbRun run) {
  auto args = std::make_shared<std::vector<std::string>>();
  AddArguments(app, *args);
  return [args, verb, run = std::move(run)](Context& context) {
    if (!args->empty()) return UsageError(context, verb + " takes no arguments");
    return run(context);
  };
}

void AddOptionalValue(CLI::App& app, const std::string& names, std::optional<std::string>& value) {
  app.add_option_function<std::string>(names, [&value](const std::string& text) { value = text; });
}

void AddRepeatedValue(CLI::App& app, const std::string& names, std::vector<std::string>& values) {
  app.add_option_function<std::string>(names, [&values](const std::string& text) { values.push_back(text); })
      ->trigger_on_parse()
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

void AddFlag(CLI::App& app, const std::string& names, bool& value) { app.add_flag(names, value); }

void AddFileOption(CLI::App& app, const std::string& names, std::string& path, const std::string& what) {
  app.add_option(names, path, what)->type_name(kFileValue);
}

host::Expected<Command> ParseCommandLine(const std::vector<std::string>& argv, std::span<const Verb> verbs,
                                         GlobalOptions& global) {
  CLI::App app{"", "orvcap"};
  app.set_help_flag();
  app.allow_extras();
  app.fallthrough();  // the verbs hand the options they do not know to the tool: global options after the verb
  app.require_subcommand(0, 1);
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  bool toolHelp = false, verbHelp = false, version = false;
  app.add_flag("-h,--help", toolHelp);
  app.add_flag("--version", version);
  DefineGlobalOptions(app, global);

  std::map<const CLI::App*, std::pair<const Verb*, VerbRun>> runs;
  for (const Verb& verb : verbs) {
    CLI::App* sub = app.add_subcommand(verb.name);
    sub->set_help_flag();
    sub->add_flag("-h,--help", verbHelp);
    // A verb's options are defined when the parse reaches the verb, before its words are read: a
    // run defines only its own verb.
    sub->preparse_callback([&runs, sub, &verb](std::size_t) {
      if (!runs.contains(sub)) runs[sub] = {&verb, verb.define(*sub)};
    });
  }
  std::vector<std::string> topics;
  CLI::App* help = app.add_subcommand(HelpVerb().name);
  help->set_help_flag();
  help->add_flag("-h,--help", verbHelp);
  AddArguments(*help, topics);

  std::vector<std::string> reversed(argv.rbegin(), argv.rend());  // CLI11 takes the words last first
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return host::Error{ParseErrorMessage(app, e)};
  }
  std::vector<CLI::App*> chosen = app.get_subcommands();
  const CLI::App* sub = chosen.empty() ? nullptr : chosen.front();
  if (toolHelp) return Command{Command::Kind::ToolHelp, nullptr, {}};
  if (version) return Command{Command::Kind::Version, nullptr, {}};
  if (sub != nullptr && verbHelp && runs.contains(sub)) return Command{Command::Kind::VerbHelp, runs[sub].first, {}};
  if (sub == help && verbHelp) return Command{Command::Kind::VerbHelp, &HelpVerb(), {}};
  if (std::vector<std::string> left = app.remaining(); !left.empty()) {
    return host::Error{LeftOverMessage(left.front(), app, sub, verbs)};
  }
  if (host::Status words = CheckBoardWords(global); !words) return words.error();
  if (sub == help) return HelpCommand(topics, verbs);
  if (sub == nullptr) return Command{Command::Kind::NoVerb, nullptr, {}};
  return Command{Command::Kind::Run, runs[sub].first, runs[sub].second, FilesNamed(*sub)};
}

}  // namespace tool
