// The full path of the driver's settings key for a display driver's key name, as the registry's
// host functions take it (the root key's name first).
#pragma once

#include <string>
#include <string_view>

#include "settings/setting_storage.h"
#include "win16/registry/registry_store.h"

namespace orvcap_test {

inline std::string SettingsKeyPath(std::string_view keyName) {
  return std::string(win16::RootKeyName(kSettingsRootKey)) + "\\" + kSettingsKeyPrefix + std::string(keyName) +
         kSettingsKeySuffix;
}

}  // namespace orvcap_test
