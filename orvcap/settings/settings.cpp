#include "settings/settings.h"

#include "driver/driver_state.h"
#include "settings/settings_key.h"
#include "win16/registry.h"

namespace {

constexpr char kInputStandardValue[] = "VFW.InputStandard";
constexpr char kInputConnectorValue[] = "VFW.InputConnector";
constexpr char kContrastValue[] = "VFW.Contrast";
constexpr char kBrightnessValue[] = "VFW.Brightness";
constexpr char kColorValue[] = "VFW.Color";
constexpr char kAutoDetectValue[] = "VFW.AutoDetect";
constexpr char kModeIndexValue[] = "VFW.ModeIndex";
constexpr char kFilterVideoValue[] = "VFW.FilterVideo";
constexpr char kBobVideoValue[] = "VFW.BobVideo";

constexpr INT16 kDefaultInputStandard = 1;   // NTSC
constexpr INT16 kDefaultInputConnector = 1;  // Composite
constexpr BYTE kDefaultContrast = 108;
constexpr BYTE kDefaultBrightness = 127;
constexpr BYTE kDefaultColor = 127;
constexpr INT16 kDefaultAutoDetect = 1;
constexpr LONG kDefaultModeIndex = 4;
constexpr INT16 kDefaultFilterVideo = 1;
constexpr INT16 kDefaultBobVideo = 0;

constexpr DWORD kMaxPictureLevel = 255;  // contrast, brightness and colour are 8-bit
constexpr DWORD kSwitchLimit = 2;        // a switch is 0 or 1
constexpr DWORD kModeIndexLimit = 18;    // indexes 1..17 of CaptureModeTable are accepted
constexpr DWORD kDecimalBase = 10;

// The tests apply to all 32 bits of the value read, so 65537 is not 1.
INT16 LoadSwitch(const char* name, INT16 fallback) {
  DWORD value = 0;
  if (ReadSetting(name, &value) == 1 && value < kSwitchLimit) return static_cast<INT16>(value & 0xFFFF);
  return fallback;
}

BYTE LoadLevel(const char* name, BYTE fallback) {
  DWORD value = 0;
  if (ReadSetting(name, &value) == 1 && value <= kMaxPictureLevel) return static_cast<BYTE>(value & 0xFF);
  return fallback;
}

LONG LoadModeIndex() {
  DWORD value = 0;
  if (ReadSetting(kModeIndexValue, &value) == 1 && value != 0 && value < kModeIndexLimit) {
    return static_cast<LONG>(value);
  }
  return kDefaultModeIndex;
}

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
  if (sign == '-') value = 0u - value;
  return static_cast<LONG>(value);
}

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
  WORD result = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), kSettingDataSize) ==
                        ERROR_SUCCESS
                    ? 1
                    : 0;
  RegCloseKey(key);
  return result;
}

WORD LoadSettings() {
  DriverState.Source.InputStandard = LoadSwitch(kInputStandardValue, kDefaultInputStandard);
  DriverState.Source.InputConnector = LoadSwitch(kInputConnectorValue, kDefaultInputConnector);
  DriverState.Source.Contrast = LoadLevel(kContrastValue, kDefaultContrast);
  DriverState.Source.Brightness = LoadLevel(kBrightnessValue, kDefaultBrightness);
  DriverState.Source.Color = LoadLevel(kColorValue, kDefaultColor);
  DriverState.Source.AutoDetect = LoadSwitch(kAutoDetectValue, kDefaultAutoDetect);
  DriverState.Format.ModeIndex = LoadModeIndex();
  DriverState.Format.FilterVideo = LoadSwitch(kFilterVideoValue, kDefaultFilterVideo);
  DriverState.Format.BobVideo = LoadSwitch(kBobVideoValue, kDefaultBobVideo);
  return 1;
}

WORD SaveSettings() {
  WriteSetting(kInputStandardValue, Widen(DriverState.Source.InputStandard));
  WriteSetting(kInputConnectorValue, Widen(DriverState.Source.InputConnector));
  WriteSetting(kContrastValue, Widen(DriverState.Source.Contrast));
  WriteSetting(kBrightnessValue, Widen(DriverState.Source.Brightness));
  WriteSetting(kColorValue, Widen(DriverState.Source.Color));
  WriteSetting(kAutoDetectValue, Widen(DriverState.Source.AutoDetect));
  WriteSetting(kModeIndexValue, static_cast<DWORD>(DriverState.Format.ModeIndex));
  WriteSetting(kBobVideoValue, Widen(DriverState.Format.BobVideo));
  WriteSetting(kFilterVideoValue, Widen(DriverState.Format.FilterVideo));
  return 1;
}
