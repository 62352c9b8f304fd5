// Module resources from arbitrary bytes: the resource file, and the dialog templates and version
// resources it holds or that the bytes are themselves. Nothing may be read past the end.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "win16/user/dialog_template.h"
#include "win16/kernel/resources.h"
#include "win16/kernel/version_info.h"

namespace {

void ParseAs(WORD type, std::span<const std::uint8_t> bytes) {
  std::string error;
  if (type == win16::RT_DIALOG) {
    win16::DialogTemplate t;
    if (win16::ParseDialogTemplate(bytes, t, error)) {
      win16::ClassAtom(t.windowClass);
      for (const auto& item : t.items) win16::ClassAtom(item.windowClass);
    }
  } else if (type == win16::RT_VERSION) {
    win16::VersionInfo v;
    win16::ParseVersionInfo(bytes, v, error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says what the rest is: a resource file, a template or a version resource.
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      std::vector<win16::Resource> resources;
      std::string error;
      if (!win16::ParseResourceFile(bytes, resources, error)) return 0;
      for (const win16::Resource& r : resources) {
        r.type.Describe();
        r.name.Describe();
        if (r.type.isNumber) ParseAs(r.type.number, r.data);
      }
      break;
    }
    case 1:
      ParseAs(win16::RT_DIALOG, bytes);
      break;
    default:
      ParseAs(win16::RT_VERSION, bytes);
      break;
  }
  return 0;
}
