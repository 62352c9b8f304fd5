// The driver's nine settings as the registry store holds them: taken before the driver's close and
// after it, to tell what its close stored, and to put back what it stored where a run's settings
// are to apply to that run alone. Every client whose runs change the driver's settings uses it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/settings_table.h"
#include "host/expected.h"
#include "win16/registry/registry_store.h"

namespace client {

// The values under the settings key, each as stored (type and bytes) or missing.
struct StoredSettings {
  bool keyExists = false;
  std::vector<std::optional<win16::RegistryValue>> values;  // in the order of Settings()
};

StoredSettings ReadStoredSettings(const std::string& key);
// Each value as the driver loads it (a default where nothing usable is stored).
std::vector<LoadedSetting> AsLoaded(const StoredSettings& stored);
// The nine values under `key` as the driver would load them now.
std::vector<LoadedSetting> SettingsAsLoaded(const std::string& key);

// Puts back, in one change under the store's lock, each value that holds what `after` took and
// held otherwise in `before`: what a writer stored between the two is undone, byte for byte, and a
// value changed since by another program stays as that program left it.
host::Status PutBackStoredSettings(const std::string& key, const StoredSettings& before, const StoredSettings& after);

// A setting whose value as the driver loads it differs between two readings.
struct SettingChange {
  const SettingInfo* setting;
  std::uint32_t before, after;
};
std::vector<SettingChange> ChangedSettings(const StoredSettings& before, const StoredSettings& after);
// The changes as a person reads them, as the driver's dialogs name the settings:
// "Standard NTSC -> PAL, size 176x144 -> 640x480".
std::string DescribeChanges(const std::vector<SettingChange>& changes);
// The standard a value of InputStandard names: "PAL" or "NTSC".
std::string StandardName(std::uint32_t value);

}  // namespace client
