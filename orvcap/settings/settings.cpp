/*
 * Moves the settings between DriverState and decimal text in the registry. ReadSetting and
 * WriteSetting each build the key path, open the key, transfer one value and close the key again,
 * and LoadSettings and SaveSettings call on them for each setting in turn. Both of these answer 1
 * in every case: a load falls back to defaults, and a save goes on past a value that could not be
 * written.
 */
#include "settings/settings.h"

#include "state/driver_state.h"
#include "settings/setting_storage.h"
#include "settings/setting_table.h"
#include "settings/settings_key.h"
#include "win16/registry/registry.h"

namespace {

// The value read when it passes the setting's test, else the default. The test applies to all 32
// bits of the value read, so 65537 is not 1; the caller keeps the setting's width of it.
DWORD LoadValue(const SettingDefinition& setting) {
  DWORD value = 0;
  // The result decides, not the value: a failed read leaves 0 here, which the switches and levels
  // would accept as a stored setting.
  return LoadedSettingValue(setting, ReadSetting(setting.ValueName, &value) == 1 ? &value : nullptr);
}
// Narrowing after the range test loses nothing, since an accepted switch is 0 or 1 and an accepted
// level is at most 255.
INT16 LoadSwitch(const SettingDefinition& setting) { return static_cast<INT16>(LoadValue(setting) & 0xFFFF); }
BYTE LoadLevel(const SettingDefinition& setting) { return static_cast<BYTE>(LoadValue(setting) & 0xFF); }

// The settings' widths as they are written: 16-bit settings sign-extended, 8-bit ones
// zero-extended.
DWORD Widen(INT16 value) { return static_cast<DWORD>(static_cast<LONG>(value)); }
// The field's type picks the overload. A level of 255 must be written as 255; sign-extended it
// would become 4294967295, which the next load refuses.
DWORD Widen(BYTE value) { return DWORD{value}; }

}  // namespace

// When the path or the key fails, `value` is left untouched; when only the query fails, it is set
// to 0. Callers should rely on the result.
WORD ReadSetting(const char* name, DWORD* value) {
  char path[kSettingsKeyPathSize];
  if (BuildSettingsKeyPath(path) == 0) return 0;  // no usable key name: as if the key did not open
  HKEY key = 0;
  if (RegOpenKey(kSettingsRootKey, path, &key) != ERROR_SUCCESS) return 0;

  DWORD type = REG_SZ;
  // Goes in as the buffer's size and comes back as the number of bytes read, which limits the
  // conversion below because ten digits leave no NUL.
  DWORD length = kSettingDataSize;
  char text[kSettingDataSize];
  WORD result = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &length) != ERROR_SUCCESS) {
    *value = 0;
  } else {
    *value = StoredSettingValue(text, length);
    result = 1;
  }
  RegCloseKey(key);
  return result;
}

WORD WriteSetting(const char* name, DWORD value) {
  const SettingData data = StoredSettingData(value);

  char path[kSettingsKeyPathSize];
  if (BuildSettingsKeyPath(path) == 0) return 0;
  HKEY key = 0;
  // The key is opened but not created, so nothing is saved while it does not exist.
  if (RegOpenKey(kSettingsRootKey, path, &key) != ERROR_SUCCESS) return 0;
  // The full fixed size is written whatever the number of digits: 108 is stored as three digits
  // and seven zero bytes.
  WORD result =
      RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.bytes), kSettingDataSize) == ERROR_SUCCESS
          ? 1
          : 0;
  RegCloseKey(key);
  return result;
}

WORD LoadSettings() {
  DriverState.Source.InputStandard = LoadSwitch(kInputStandardSetting);
  DriverState.Source.InputConnector = LoadSwitch(kInputConnectorSetting);
  DriverState.Source.Contrast = LoadLevel(kContrastSetting);
  DriverState.Source.Brightness = LoadLevel(kBrightnessSetting);
  DriverState.Source.Color = LoadLevel(kColorSetting);
  DriverState.Source.AutoDetect = LoadSwitch(kAutoDetectSetting);
  // The mode index is kept at 32 bits, so unlike the switches and levels it is not masked.
  DriverState.Format.ModeIndex = static_cast<LONG>(LoadValue(kModeIndexSetting));
  DriverState.Format.FilterVideo = LoadSwitch(kFilterVideoSetting);
  DriverState.Format.BobVideo = LoadSwitch(kBobVideoSetting);
  return 1;
}

WORD SaveSettings() {
  WriteSetting(kInputStandardSetting.ValueName, Widen(DriverState.Source.InputStandard));
  WriteSetting(kInputConnectorSetting.ValueName, Widen(DriverState.Source.InputConnector));
  WriteSetting(kContrastSetting.ValueName, Widen(DriverState.Source.Contrast));
  WriteSetting(kBrightnessSetting.ValueName, Widen(DriverState.Source.Brightness));
  WriteSetting(kColorSetting.ValueName, Widen(DriverState.Source.Color));
  WriteSetting(kAutoDetectSetting.ValueName, Widen(DriverState.Source.AutoDetect));
  WriteSetting(kModeIndexSetting.ValueName, static_cast<DWORD>(DriverState.Format.ModeIndex));
  WriteSetting(kBobVideoSetting.ValueName, Widen(DriverState.Format.BobVideo));
  WriteSetting(kFilterVideoSetting.ValueName, Widen(DriverState.Format.FilterVideo));
  return 1;
}
