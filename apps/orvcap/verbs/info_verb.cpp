// orvcap info: what the driver module is and how it answers its first messages.
#include <cstring>
#include <memory>
#include <ostream>
#include <sstream>

#include "client/board_setup.h"
#include "client/module_paths.h"
#include "command_line.h"
#include "json_output.h"
#include "module_version.h"
#include "tool.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/memory.h"

namespace tool {
namespace {

// How the module answers its first messages.
struct FirstAnswers {
  // These are the raw return values of DriverProc. Nothing here judges them, so a refusal is
  // reported as a plain number like any other answer.
  LRESULT load = 0, apiAnswer = 0, open = 0;
  // The DWORD the module writes through the pointer it is given, as opposed to apiAnswer, which is
  // what the call itself returned.
  DWORD apiVersion = 0;
};

// Walks the module through one whole life: load, version query, open, close, free. The order
// matters, as DRV_CLOSE needs the identifier DRV_OPEN returned and DRV_FREE has to come last.
// Close and free are sent whatever the earlier answers were.
FirstAnswers AskFirstMessages(win16::LoadedModule& module) {
  FirstAnswers answers;
  answers.load = module.DriverProc(0, 0, DRV_LOAD, 0, 0);
  // The module can only write to memory it can address, so the result goes into a Win16 block:
  // base is the address handed to the module, host the pointer this code reads through. The copy
  // has to be made before FreeBlock.
  win16::Block version = win16::AllocBlock(sizeof(DWORD));
  answers.apiAnswer = module.DriverProc(0, 0, DVM_GETVIDEOAPIVER, static_cast<LPARAM>(version.base), 0);
  std::memcpy(&answers.apiVersion, version.host, sizeof answers.apiVersion);
  win16::FreeBlock(version.base);
  answers.open = module.DriverProc(0, 0, DRV_OPEN, 0, 0);
  module.DriverProc(static_cast<DWORD>(answers.open), 0, DRV_CLOSE, 0, 0);
  module.DriverProc(0, 0, DRV_FREE, 0, 0);
  return answers;
}

void PrintInfo(std::ostream& out, const std::string& path, const win16::ModuleInfo& info, const FirstAnswers& answers,
               const board::BoardConfig& board) {
  out << "module:      " << info.name << "\n"
      << "description: " << info.description << "\n"
      << "file:        " << path << "\n"
      << "exports:\n";
  for (const auto& [ordinal, name] : info.exports) out << "  @" << ordinal << "  " << name << "\n";
  PrintModuleVersion(out, info);
  out << "DRV_LOAD:            " << answers.load << "\n"
      << "DVM_GETVIDEOAPIVER:  " << answers.apiAnswer << " (version " << answers.apiVersion << ")\n"
      << "DRV_OPEN, no parms:  " << answers.open << "\n"
      << "\nboard:\n"
      << board::DescribeBoard(board);
}

nlohmann::json InfoJson(const std::string& path, const win16::ModuleInfo& info, const FirstAnswers& answers,
                        const board::BoardConfig& board) {
  nlohmann::json exports = nlohmann::json::array();
  // Each inner pair starts with a string, so nlohmann::json builds an object per export, not a
  // nested array.
  for (const auto& [ordinal, name] : info.exports) exports.push_back({{"ordinal", ordinal}, {"name", name}});
  nlohmann::json version = nlohmann::json::object();
  // A failed read does not fail the command: the loop then runs over an empty vector, "version"
  // stays an empty object and "version_error" carries the message. On success "version_error" is
  // null.
  auto strings = ReadModuleVersion(info);
  for (const win16::VersionString& s : strings ? *strings : std::vector<win16::VersionString>{}) {
    version[s.key] = s.value;
  }
  // Splits the board text into an array of lines. getline drops the newline and adds no empty item
  // for a final one: "a\nb\n" gives "a" and "b".
  std::vector<std::string> boardLines;
  std::istringstream described(board::DescribeBoard(board));
  for (std::string line; std::getline(described, line);) boardLines.push_back(line);
  return {{"module", info.name},
          {"description", info.description},
          {"file", path},
          {"exports", exports},
          {"version", version},
          {"version_error", strings ? nlohmann::json(nullptr) : nlohmann::json(strings.error().Message())},
          {"drv_load", answers.load},
          {"dvm_getvideoapiver", answers.apiAnswer},
          {"api_version", answers.apiVersion},
          {"drv_open", answers.open},
          {"board", boardLines}};
}

int RunInfo(Context& context, bool json) {
  std::string path = client::DriverPath(context);
  // Declared before the module, so the board is destroyed after it.
  client::BoardSession board;
  if (host::Status started = board.Start(context); !started) return Fail(context, started.error().Message());
  std::string error;
  auto module = win16::LoadedModule::Load(path, error);
  if (!module) return Fail(context, error);
  FirstAnswers answers = AskFirstMessages(*module);
  if (json) {
    WriteJson(context.out, InfoJson(path, module->Info(), answers, board.Config()));
  } else {
    PrintInfo(context.out, path, module->Info(), answers, board.Config());
  }
  return kExitOk;
}

}  // namespace

Verb InfoVerb() {
  return {"info", "show the driver module and its first answers",
          "\n\nLoads the driver module, prints its name, description, exports and version strings, and the answers\n"
          "to DRV_LOAD, DVM_GETVIDEOAPIVER and DRV_OPEN without parameters, and the emulated board in use.\n\n"
          "  --json   the same as one JSON object (see the README)\n" +
              BoardOptionsReference(),
          [](CLI::App& app) {
            // The flag is shared because the parser fills it after this function has returned; the
            // returned lambda keeps it alive and reads it only when the verb runs.
            auto json = std::make_shared<bool>(false);
            AddFlag(app, "--json", *json);
            return WithoutArguments(app, "info", [json](Context& context) { return RunInfo(context, *json); });
          }};
}

}  // namespace tool
