// The driver's nine registry settings as a client sees them: names, accepted values, defaults, and
// how the driver reads a stored value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct SettingDefinition;

namespace client {

struct SettingInfo {
  const char* name;                     // without the "VFW." prefix
  std::uint32_t low, high;              // the accepted range, inclusive
  std::uint32_t fallback;               // the default
  const char* meaning;                  // what the values mean, for --help and the listing
  const SettingDefinition* definition;  // the driver's own, which LoadAsDriver goes by
};

// In the order the driver loads them.
std::span<const SettingInfo> Settings();
const SettingInfo* FindSetting(const std::string& name);  // with or without "VFW.", any case
std::string ValueName(const SettingInfo& setting);        // "VFW.Contrast"

// How the driver loads one stored value.
struct LoadedSetting {
  std::uint32_t value = 0;
  bool isDefault = true;
  std::string why;  // when the default stands: "no key", "not stored", "longer than 10 bytes",
                    // "reads as N, outside LOW..HIGH"
};
LoadedSetting LoadAsDriver(const SettingInfo& setting, bool keyExists,
                           const std::optional<std::vector<std::uint8_t>>& data);

// The data the driver writes for a value (settings/setting_storage.h): its digits, a NUL and zero
// filler, 10 bytes.
std::vector<std::uint8_t> StoredForm(std::uint32_t value);

}  // namespace client
