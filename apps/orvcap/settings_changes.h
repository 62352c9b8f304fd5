// The nine settings as the driver would load them, taken before and after a verb changes them,
// and what changed between the two.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "client/settings_table.h"

namespace tool {

// The nine values under the settings key, in the order the driver loads them, each as the driver
// reads it (a default where nothing usable is stored), as `orvcap settings` shows them.
std::vector<client::LoadedSetting> SettingsAsLoaded(const std::string& key);

// "settings changed: none", or the heading and one line per value that differs:
// "  VFW.Contrast        108 -> 200".
void PrintSettingsChanges(std::ostream& out, const std::vector<client::LoadedSetting>& before,
                          const std::vector<client::LoadedSetting>& after);

}  // namespace tool
