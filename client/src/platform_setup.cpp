/*
 * Chooses the registry of the run and works out which key in it holds the driver's settings.
 * SettingsKey asks the installed display driver for a name through an escape and builds the full
 * key path from it, so that driver must be installed first. NoteMissingSettingsKey then looks the
 * key up in the registry in use.
 */
#include "client/platform_setup.h"

#include <array>
#include <ostream>
#include <string_view>

#include "client/driver_tables.h"
#include "escape/packets.h"
#include "win16/gdi/display_driver.h"
#include "win16/registry/registry_host.h"
#include "win16/registry/registry_store.h"

namespace client {
namespace {

constexpr std::string_view kFileKept = " (the file is left as it is)";
constexpr std::string_view kFileKeptAfreshReplaces =
    " (the file is left as it is; --fresh-registry starts afresh and replaces it)";

}  // namespace

host::Status UseRegistry(const Context& context) {
  std::string path = win16::ChooseRegistryPath(context.global.registry);
  win16::RegistryStart start = context.global.freshRegistry ? win16::RegistryStart::Afresh : win16::RegistryStart::Load;
  // The memory registry returns before the start mode is used, so asking for a fresh start changes
  // nothing there.
  if (path.empty()) {
    win16::UseMemoryRegistry();
    return {};
  }
  if (std::string error; !win16::UseRegistryFile(path, start, error)) {
    // Starting afresh is offered only where the next change could replace the file.
    const bool afreshReplaces = !context.global.freshRegistry && win16::RegistryFileReplaceable(path);
    return host::Error{error + std::string(afreshReplaces ? kFileKeptAfreshReplaces : kFileKept)};
  }
  return {};
}

namespace {

// The name the installed display driver's information block reports at byte 64.
host::Expected<std::string> DisplayVendorKeyName() {
  win16::DisplayDriver* display = win16::InstalledDisplayDriver();
  if (display == nullptr) return host::Error{"no display driver is installed"};
  namespace info = escape::display_info;
  std::array<std::uint8_t, info::kPacketSize> in{}, out{};
  // The size goes into the first four bytes, low byte first: 100 is stored as 64 00 00 00 in
  // hexadecimal.
  escape::Put(in, info::kSize, info::kPacketSize);
  if (!escape::Succeeded(display->Escape(info::kCode, in, out))) {
    return host::Error{"the display driver gives no display information"};
  }
  // The name must end within its field: a field full of text has no terminator.
  std::string_view name = escape::GetText(out, info::kVendorKey);
  // The field has 36 bytes, so the longest name accepted is 35 characters and its zero.
  if (name.empty() || name.size() == info::kVendorKey.size) {
    return host::Error{"the display driver reports no usable registry key name"};
  }
  return std::string(name);
}

}  // namespace

std::string SettingsKeyFor(const std::string& keyName) {
  // Only the root name is followed by an added backslash; any other separator must come from the
  // prefix or suffix itself.
  return std::string(win16::RootKeyName(kSettingsRootKey)) + "\\" + kSettingsKeyPrefix + keyName + kSettingsKeySuffix;
}

host::Expected<std::string> SettingsKey() {
  auto name = DisplayVendorKeyName();
  if (!name) return name.error();
  return SettingsKeyFor(*name);
}

void NoteMissingSettingsKey(const Context& context) {
  // This only informs: when the key's name cannot be found out, it stays silent and the error is
  // dropped.
  auto key = SettingsKey();
  if (!key || win16::RegistryKeyExists(*key)) return;
  context.err << "orvcap: note: " << *key
              << " does not exist, so the driver keeps no settings (orvcap setup creates it)\n";
}

}  // namespace client
