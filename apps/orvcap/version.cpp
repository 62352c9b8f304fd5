/*
 * Prints the tool's own version before reading the driver module's, so a module that cannot be
 * read fails the command but still leaves the first line printed.
 */
#include "client/module_paths.h"
#include "version.h"

#include <ostream>

#include "module_version.h"
#include "win16/kernel/loader.h"

namespace tool {

int PrintVersion(Context& context) {
  context.out << "orvcap " << ORVCAP_VERSION << "\n";
  const std::string path = client::DriverPath(context);
  win16::ModuleInfo info;
  std::string error;
  if (!win16::ReadModuleInfo(path, info, error)) return Fail(context, error);
  context.out << "driver module: " << path << "\n";
  PrintModuleVersion(context.out, info);
  return kExitOk;
}

}  // namespace tool
