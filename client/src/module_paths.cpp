#include "client/module_paths.h"

#include <cstdlib>
#include <filesystem>

namespace client {
namespace {

// The companion's file name, as the driver module gives it to the thunk at its start.
constexpr const char* kCompanionFile = "orvcap32.dll";

std::string ExecutableDir() {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : self.parent_path().string();
}

}  // namespace

std::string DriverPath(const Context& context) {
  if (!context.global.driver.empty()) return context.global.driver;
  if (const char* env = std::getenv("ORVCAP_DRIVER"); env != nullptr && *env != '\0') return env;
  // Beside the program in a build, in the module folder of an installed tree.
  const std::string beside = ExecutableDir() + "/orvcap.drv";
  const std::string installed =
      (std::filesystem::path(ExecutableDir()) / ORVCAP_MODULEDIR_FROM_BINDIR / "orvcap.drv").lexically_normal();
  std::error_code ec;
  return std::filesystem::exists(beside, ec) || !std::filesystem::exists(installed, ec) ? beside : installed;
}

std::string CompanionPath(const Context& context) {
  return (std::filesystem::path(DriverPath(context)).parent_path() / kCompanionFile).string();
}

}  // namespace client
