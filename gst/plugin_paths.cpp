#include "plugin_paths.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

namespace orvcap_gst {
namespace {

constexpr char kDriverFile[] = "orvcap.drv";

// The folder of the plugin's own file.
std::filesystem::path PluginDir() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&PluginDir), &info) == 0 || info.dli_fname == nullptr) return ".";
  return std::filesystem::path(info.dli_fname).parent_path();
}

}  // namespace

std::string DefaultDriverPath() {
  if (const char* env = std::getenv("ORVCAP_DRIVER"); env != nullptr && *env != '\0') return env;
  const std::filesystem::path dir = PluginDir();
  const std::filesystem::path built = (dir / ORVCAP_DRIVERDIR_FROM_BUILD_PLUGINDIR / kDriverFile).lexically_normal();
  const std::filesystem::path installed = (dir / ORVCAP_MODULEDIR_FROM_PLUGINDIR / kDriverFile).lexically_normal();
  std::error_code ec;
  return std::filesystem::exists(built, ec) || !std::filesystem::exists(installed, ec) ? built.string()
                                                                                       : installed.string();
}

}  // namespace orvcap_gst
