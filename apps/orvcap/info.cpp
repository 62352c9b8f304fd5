// orvcap info: what the driver module is and how it answers its first messages.
#include <cstring>
#include <ostream>

#include "board_setup.h"
#include "tool.h"
#include "win16/loader.h"
#include "win16/memory.h"
#include "win16/resources.h"
#include "win16/version_info.h"

namespace tool {
namespace {

// The version resource the module file carries, one line per string.
void PrintVersion(std::ostream& out, const win16::ModuleInfo& info) {
  std::vector<win16::Resource> resources;
  std::string error;
  out << "version:\n";
  if (!win16::ParseResourceFile(info.resources, resources, error)) {
    out << "  (the resources cannot be read: " << error << ")\n";
    return;
  }
  for (const win16::Resource& r : resources) {
    if (!r.type.isNumber || r.type.number != win16::RT_VERSION) continue;
    win16::VersionInfo version;
    if (!win16::ParseVersionInfo(r.data, version, error)) {
      out << "  (the version resource cannot be read: " << error << ")\n";
      return;
    }
    for (const win16::VersionString& s : version.strings) {
      out << "  " << s.key << std::string(s.key.size() < 18 ? 18 - s.key.size() : 1, ' ') << s.value << "  ("
          << s.table << ")\n";
    }
    return;
  }
  out << "  (none)\n";
}

int RunInfo(Context& context) {
  if (!context.args.empty()) return UsageError(context, "info takes no arguments");
  std::string path = DriverPath(context);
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
  PrintVersion(out, info);

  LRESULT load = module->DriverProc(0, 0, DRV_LOAD, 0, 0);
  win16::Block version = win16::AllocBlock(sizeof(DWORD));
  LRESULT apiAnswer = module->DriverProc(0, 0, DVM_GETVIDEOAPIVER, static_cast<LPARAM>(version.base), 0);
  DWORD apiVersion = 0;
  std::memcpy(&apiVersion, version.host, sizeof apiVersion);
  win16::FreeBlock(version.base);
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

Verb InfoVerb() {
  return {"info", "show the driver module and its first answers",
          "\n\nLoads the driver module, prints its name, description, exports and version strings, and the answers\n"
          "to DRV_LOAD, DVM_GETVIDEOAPIVER and DRV_OPEN without parameters, and the emulated board in use.\n" +
              BoardOptionsHelp(),
          RunInfo};
}

}  // namespace tool
