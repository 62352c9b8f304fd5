// What changed in the nine settings as the driver loads them: between two readings a verb took,
// and what a run's driver stored at its close.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "client/settings_table.h"
#include "client/stored_settings.h"

namespace tool {

// "settings changed: none", or the heading and one line per value that differs:
// "  VFW.Contrast        108 -> 200".
void PrintSettingsChanges(std::ostream& out, const std::vector<client::LoadedSetting>& before,
                          const std::vector<client::LoadedSetting>& after);

// One line on `err` when a run's driver stored settings other than those it loaded, which the
// next run inherits: "orvcap: saved as the driver's settings: Standard NTSC -> PAL; orvcap
// settings reset restores the defaults". Nothing when it stored none.
void NoteSavedSettings(std::ostream& err, const std::vector<client::SettingChange>& changes);

}  // namespace tool
