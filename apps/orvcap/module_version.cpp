/*
 * Finds the version resource among a loaded module's resources and prints its strings.
 * ReadModuleVersion keeps an unreadable resource apart from one that is not there: the first is an
 * error, the second an empty list. PrintModuleVersion shows either in parentheses and goes on, so
 * a bad resource does not stop the caller's output.
 */
#include "module_version.h"

#include <ostream>
#include <string>

#include "win16/kernel/resources.h"

namespace tool {
namespace {

constexpr std::size_t kKeyColumn = 18;

}  // namespace

host::Expected<std::vector<win16::VersionString>> ReadModuleVersion(const win16::ModuleInfo& info) {
  std::vector<win16::Resource> resources;
  std::string error;
  if (!win16::ParseResourceFile(info.resources, resources, error)) {
    return host::Error{"the resources cannot be read: " + error};
  }
  for (const win16::Resource& r : resources) {
    // A resource type may be a name instead of a number, so isNumber is asked first. The first
    // version resource decides; later ones are not read.
    if (!r.type.isNumber || r.type.number != win16::RT_VERSION) continue;
    win16::VersionInfo version;
    if (!win16::ParseVersionInfo(r.data, version, error)) {
      return host::Error{"the version resource cannot be read: " + error};
    }
    return version.strings;
  }
  return std::vector<win16::VersionString>{};
}

void PrintModuleVersion(std::ostream& out, const win16::ModuleInfo& info) {
  out << "version:\n";
  auto strings = ReadModuleVersion(info);
  if (!strings) {
    out << "  (" << strings.error().Message() << ")\n";
    return;
  }
  if (strings->empty()) out << "  (none)\n";
  for (const win16::VersionString& s : *strings) {
    // "FileVersion" has 11 letters and gets 7 blanks; a key of 18 or more gets one.
    out << "  " << s.key << std::string(s.key.size() < kKeyColumn ? kKeyColumn - s.key.size() : 1, ' ') << s.value
        << "  (" << s.table << ")\n";
  }
}

}  // namespace tool
