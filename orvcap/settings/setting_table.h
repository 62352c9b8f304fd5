// The nine settings the driver keeps under its registry key: each one's value name, the values a
// load accepts (as an unsigned 32-bit number) and the default that stands in for anything else.
// Loading, the dialogs' Default buttons and the tool all take them from here.
#pragma once

#include "capture/capture_modes.h"
#include "win16/kernel/types.h"

struct SettingDefinition {
  const char* ValueName;
  DWORD Low, High;  // accepted at load, inclusive
  DWORD Default;
  constexpr bool Accepts(DWORD value) const { return value >= Low && value <= High; }
};

// Every value name is this prefix and the setting's own name.
inline constexpr char kSettingNamePrefix[] = "VFW.";
constexpr unsigned kSettingNamePrefixLength = sizeof kSettingNamePrefix - 1;

constexpr bool HasSettingNamePrefix(const char* valueName) {
  for (unsigned i = 0; i < kSettingNamePrefixLength; ++i) {
    if (valueName[i] != kSettingNamePrefix[i]) return false;
  }
  return true;
}

constexpr DWORD kMaxPictureLevel = 255;  // contrast, brightness and colour are 8-bit
constexpr DWORD kMaxSwitch = 1;          // a switch is 0 or 1

inline constexpr SettingDefinition kInputStandardSetting{"VFW.InputStandard", 0, kMaxSwitch, 1};    // NTSC
inline constexpr SettingDefinition kInputConnectorSetting{"VFW.InputConnector", 0, kMaxSwitch, 1};  // Composite
inline constexpr SettingDefinition kContrastSetting{"VFW.Contrast", 0, kMaxPictureLevel, 108};
inline constexpr SettingDefinition kBrightnessSetting{"VFW.Brightness", 0, kMaxPictureLevel, 127};
inline constexpr SettingDefinition kColorSetting{"VFW.Color", 0, kMaxPictureLevel, 127};
inline constexpr SettingDefinition kAutoDetectSetting{"VFW.AutoDetect", 0, kMaxSwitch, 1};
// Line 0 of the capture table is never accepted from the registry.
inline constexpr SettingDefinition kModeIndexSetting{"VFW.ModeIndex", 1, kCaptureModeCount - 1, 4};
inline constexpr SettingDefinition kFilterVideoSetting{"VFW.FilterVideo", 0, kMaxSwitch, 1};
inline constexpr SettingDefinition kBobVideoSetting{"VFW.BobVideo", 0, kMaxSwitch, 0};

// In the order they are loaded.
inline constexpr const SettingDefinition* kSettingTable[] = {
    &kInputStandardSetting, &kInputConnectorSetting, &kContrastSetting,    &kBrightnessSetting, &kColorSetting,
    &kAutoDetectSetting,    &kModeIndexSetting,      &kFilterVideoSetting, &kBobVideoSetting,
};
// Every value name is the prefix and a name of its own.
static_assert([] {
  for (const SettingDefinition* setting : kSettingTable) {
    if (!HasSettingNamePrefix(setting->ValueName)) return false;
  }
  return true;
}());
