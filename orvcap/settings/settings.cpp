/*
 * Moves the driver's settings between DriverState and the registry as decimal text. A load reads
 * and parses each value, tests it against its SettingDefinition and falls back to the default; a
 * save widens each field to 32 bits and formats it. Each read or write builds the key path and
 * opens and closes the key itself. The path uses the name held in DisplayInfo, so that has to be
 * filled before a load or save.
 */
#include "settings/settings.h"

#include "driver/driver_state.h"
#include "settings/setting_table.h"
#include "settings/settings_key.h"
#include "win16/registry.h"

namespace {

constexpr DWORD kDecimalBase = 10;

// The value read when it passes the setting's test, else the default. The test applies to all 32
// bits of the value read, so 65537 is not 1; the caller keeps the setting's width of it.
DWORD LoadValue(const SettingDefinition& setting) {
  DWORD value = 0;
  // Negative text fails the test as a huge unsigned number: "-1" for contrast becomes 0xFFFFFFFF,
  // above 255. Text without digits parses as 0, which passes where Low is 0 but gives the default
  // 4 for the mode index, whose Low is 1.
  if (ReadSetting(setting.ValueName, &value) == 1 && setting.Accepts(value)) return value;
  return setting.Default;
}
// The mask loses nothing, since a switch's accepted values and defaults are all 0 or 1.
INT16 LoadSwitch(const SettingDefinition& setting) { return static_cast<INT16>(LoadValue(setting) & 0xFFFF); }
BYTE LoadLevel(const SettingDefinition& setting) { return static_cast<BYTE>(LoadValue(setting) & 0xFF); }

// The settings' widths as they are written: 16-bit settings sign-extended, 8-bit ones
// zero-extended.
DWORD Widen(INT16 value) { return static_cast<DWORD>(static_cast<LONG>(value)); }
DWORD Widen(BYTE value) { return DWORD{value}; }

}  // namespace

bool IsBlankChar(int c) {
  constexpr int kTab = 9, kCarriageReturn = 13, kSpace = 32;
  return c == kSpace || (c >= kTab && c <= kCarriageReturn);
}

bool IsDigitChar(int c) { return c >= '0' && c <= '9'; }

// Skips blanks, takes at most one sign and stops at the first character that is not a digit, so "
// -12x" gives -12 and empty text gives 0.
LONG ParseDecimal(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (IsBlankChar(*p)) ++p;
  const unsigned char sign = *p;
  if (sign == '-' || sign == '+') ++p;
  DWORD value = 0;
  while (IsDigitChar(*p)) {
    value = value * kDecimalBase + static_cast<DWORD>(*p - '0');  // wraps in 32 bits
    ++p;
  }
  // Negating in unsigned arithmetic is defined for every value; 0u - 1 is 0xFFFFFFFF, which is -1
  // as a LONG.
  if (sign == '-') value = 0u - value;
  return static_cast<LONG>(value);
}

// Digits are produced lowest first and then reversed: 108 is laid down as 8, 0, 1. The do loop
// runs once even for 0, giving "0". The largest DWORD has ten digits, so `buffer` needs
// kDecimalBufferSize bytes with the NUL.
void FormatDecimal(DWORD value, char* buffer) {
  unsigned length = 0;
  do {
    buffer[length++] = static_cast<char>('0' + value % kDecimalBase);
    value /= kDecimalBase;
  } while (value != 0);
  buffer[length] = '\0';
  for (unsigned i = 0, j = length - 1; i < j; ++i, --j) {
    char digit = buffer[i];
    buffer[i] = buffer[j];
    buffer[j] = digit;
  }
}

// The early returns leave *value as it was, while a failed query sets it to 0; go by the result,
// not by the value.
WORD ReadSetting(const char* name, DWORD* value) {
  char path[kSettingsKeyPathSize];
  if (BuildSettingsKeyPath(path) == 0) return 0;  // no usable key name: as if the key did not open
  HKEY key = 0;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return 0;

  DWORD type = REG_SZ;
  DWORD length = kSettingDataSize;
  char text[kSettingDataSize + 1];  // the data and a NUL after it, so no digit is read past the data
  WORD result = 0;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &length) != ERROR_SUCCESS) {
    *value = 0;
  } else {
    // The length now holds the size the query reported; capping it keeps the NUL inside `text`, at
    // index 10 at the furthest.
    text[length < kSettingDataSize ? length : kSettingDataSize] = '\0';
    *value = static_cast<DWORD>(ParseDecimal(text));
    result = 1;
  }
  RegCloseKey(key);
  return result;
}

WORD WriteSetting(const char* name, DWORD value) {
  char text[kDecimalBufferSize] = {};  // the bytes after the NUL stay zero
  FormatDecimal(value, text);

  char path[kSettingsKeyPathSize];
  if (BuildSettingsKeyPath(path) == 0) return 0;
  HKEY key = 0;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, path, &key) != ERROR_SUCCESS) return 0;
  // Ten bytes are written whatever the number's length: 108 goes out as three digits and seven
  // zero bytes. A ten-digit number fills them all and is stored without a NUL, which ReadSetting
  // makes up for by adding its own.
  WORD result =
      RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), kSettingDataSize) == ERROR_SUCCESS ? 1
                                                                                                                  : 0;
  RegCloseKey(key);
  return result;
}

// Only DriverState changes here; no decoder or engine command is sent.
WORD LoadSettings() {
  DriverState.Source.InputStandard = LoadSwitch(kInputStandardSetting);
  DriverState.Source.InputConnector = LoadSwitch(kInputConnectorSetting);
  DriverState.Source.Contrast = LoadLevel(kContrastSetting);
  DriverState.Source.Brightness = LoadLevel(kBrightnessSetting);
  DriverState.Source.Color = LoadLevel(kColorSetting);
  DriverState.Source.AutoDetect = LoadSwitch(kAutoDetectSetting);
  DriverState.Format.ModeIndex = static_cast<LONG>(LoadValue(kModeIndexSetting));
  DriverState.Format.FilterVideo = LoadSwitch(kFilterVideoSetting);
  DriverState.Format.BobVideo = LoadSwitch(kBobVideoSetting);
  return 1;
}

// Values are saved without a range test, which is left to the next load: a switch holding -1 is
// written as "4294967295" and then refused in favour of its default.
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
