/*
 * Chooses where the emulated registry is kept and works out which key the driver's settings live
 * under. The key's name comes from the installed display driver, so the functions that need it
 * work only once one is installed. NoteMissingSettingsKey joins the two parts and needs the
 * registry chosen first.
 */
#include "platform_setup.h"

#include <array>
#include <ostream>
#include <cstring>

#include "win16/display_driver.h"
#include "win16/registry_host.h"

namespace tool {
namespace {

constexpr INT16 kEscapeDisplayInfo = 10006;
constexpr std::size_t kDisplayInfoSize = 100;
constexpr std::size_t kVendorKeyNameOffset = 64;
constexpr std::size_t kVendorKeyNameSize = 36;

}  // namespace

bool UseRegistry(Context& context, std::string& error) {
  std::string path = win16::ChooseRegistryPath(context.global.registry);
  win16::RegistryStart start = context.global.freshRegistry ? win16::RegistryStart::Afresh : win16::RegistryStart::Load;
  // Without a path the registry lives in memory, and what a run writes there ends with the
  // process.
  if (path.empty()) {
    win16::UseMemoryRegistry();
    return true;
  }
  if (!win16::UseRegistryFile(path, start, error)) {
    error += " (the file is left as it is; --fresh-registry starts afresh and replaces it)";
    return false;
  }
  return true;
}

std::optional<std::string> DisplayVendorKeyName(std::string& error) {
  win16::DisplayDriver* display = win16::InstalledDisplayDriver();
  if (display == nullptr) {
    error = "no display driver is installed";
    return std::nullopt;
  }
  // The request carries its own size, 100, in its first byte.
  std::array<std::uint8_t, kDisplayInfoSize> in{}, out{};
  in[0] = static_cast<std::uint8_t>(kDisplayInfoSize);
  if (display->Escape(kEscapeDisplayInfo, in, out) <= 0) {
    error = "the display driver gives no display information";
    return std::nullopt;
  }
  const char* name = reinterpret_cast<const char*>(out.data() + kVendorKeyNameOffset);
  // The name field fills the answer's last 36 bytes, 64 + 36 = 100. A length of 36 means no
  // terminating zero was found, so the longest name accepted has 35 characters.
  std::size_t length = strnlen(name, kVendorKeyNameSize);
  if (length == 0 || length == kVendorKeyNameSize) {
    error = "the display driver reports no usable registry key name";
    return std::nullopt;
  }
  return std::string(name, length);
}

std::string SettingsKeyPath(const std::string& vendorKeyName) {
  return "HKEY_LOCAL_MACHINE\\SOFTWARE\\" + vendorKeyName + "\\VFW";
}

void NoteMissingSettingsKey(Context& context) {
  std::string error;
  auto name = DisplayVendorKeyName(error);
  // Stays silent when the display driver gives no name: this is a note, and the run goes on either
  // way.
  if (!name || win16::RegistryListValues(SettingsKeyPath(*name))) return;
  context.err << "orvcap: note: " << SettingsKeyPath(*name)
              << " does not exist, so the driver keeps no settings (orvcap setup creates it)\n";
}

}  // namespace tool
