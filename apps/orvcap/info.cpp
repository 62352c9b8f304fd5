// orvcap info: what the driver module is and how it answers its first messages.
#include <cstring>
#include <ostream>

#include "board_setup.h"
#include "command_line.h"
#include "module_version.h"
#include "tool.h"
#include "win16/loader.h"
#include "win16/memory.h"

namespace tool {
namespace {

// Shows the driver's answers as they are, without judging them: once the module is loaded the exit
// status is 0, even when an answer means refusal.
int RunInfo(Context& context) {
  std::string path = DriverPath(context);
  // Declared before the module, so that it is destroyed after it: the board is there from before
  // the driver is loaded until it is gone.
  BoardSession board;
  if (host::Status started = board.Start(context); !started) return Fail(context, started.error().Message());
  std::string error;
  auto module = win16::LoadedModule::Load(path, error);
  if (!module) return Fail(context, error);
  const win16::ModuleInfo& info = module->Info();
  std::ostream& out = context.out;
  out << "module:      " << info.name << "\n"
      << "description: " << info.description << "\n"
      << "file:        " << path << "\n"
      << "exports:\n";
  for (const auto& [ordinal, name] : info.exports) out << "  @" << ordinal << "  " << name << "\n";
  PrintModuleVersion(out, info);

  LRESULT load = module->DriverProc(0, 0, DRV_LOAD, 0, 0);
  // The block has two addresses: `base` is the one the driver is given in its message, `host` the
  // one this program reads through. The version is copied out before the block is freed.
  win16::Block version = win16::AllocBlock(sizeof(DWORD));
  LRESULT apiAnswer = module->DriverProc(0, 0, DVM_GETVIDEOAPIVER, static_cast<LPARAM>(version.base), 0);
  DWORD apiVersion = 0;
  std::memcpy(&apiVersion, version.host, sizeof apiVersion);
  win16::FreeBlock(version.base);
  // The answer to DRV_OPEN is passed back as the driver's identifier in DRV_CLOSE. DRV_FREE comes
  // last, as the counterpart of DRV_LOAD.
  LRESULT open = module->DriverProc(0, 0, DRV_OPEN, 0, 0);
  module->DriverProc(static_cast<DWORD>(open), 0, DRV_CLOSE, 0, 0);
  module->DriverProc(0, 0, DRV_FREE, 0, 0);

  out << "DRV_LOAD:            " << load << "\n"
      << "DVM_GETVIDEOAPIVER:  " << apiAnswer << " (version " << apiVersion << ")\n"
      << "DRV_OPEN, no parms:  " << open << "\n"
      << "\nboard:\n" << board::DescribeBoard(board.Config());
  return kExitOk;
}

}  // namespace

// WithoutArguments wraps RunInfo, so that a stray word is refused before the driver is loaded.
Verb InfoVerb() {
  return {"info", "show the driver module and its first answers",
          "\n\nLoads the driver module, prints its name, description, exports and version strings, and the answers\n"
          "to DRV_LOAD, DVM_GETVIDEOAPIVER and DRV_OPEN without parameters, and the emulated board in use.\n" +
              BoardOptionsReference(),
          [](CLI::App& app) { return WithoutArguments(app, "info", RunInfo); }};
}

}  // namespace tool
