#include "module_version.h"

#include <ostream>
#include <string>
#include <vector>

#include "win16/resources.h"
#include "win16/version_info.h"

namespace tool {
namespace {

constexpr std::size_t kKeyColumn = 18;

}  // namespace

void PrintModuleVersion(std::ostream& out, const win16::ModuleInfo& info) {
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
      out << "  " << s.key << std::string(s.key.size() < kKeyColumn ? kKeyColumn - s.key.size() : 1, ' ') << s.value
          << "  (" << s.table << ")\n";
    }
    return;
  }
  out << "  (none)\n";
}

}  // namespace tool
