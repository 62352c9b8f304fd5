// How the settings are kept in the registry: the key they live under, the decimal text each value
// is stored as, how a stored text reads back and what a load takes of it. The driver loads and
// saves by these rules, and the tool, which shows and sets the stored values, follows them from
// here.
#pragma once

#include "settings/setting_table.h"
#include "win16/kernel/types.h"

// The key: kSettingsKeyPrefix, the display driver's key name, kSettingsKeySuffix, under the root
// key kSettingsRootKey.
inline constexpr HKEY kSettingsRootKey = HKEY_LOCAL_MACHINE;
inline constexpr char kSettingsKeyPrefix[] = "SOFTWARE\\";
inline constexpr char kSettingsKeySuffix[] = "\\VFW";

// A value's data: its decimal digits, a NUL and zero filler, kSettingDataSize bytes in all (ten
// digits fill them and leave no NUL). A load asks for at most that many bytes: a longer value is
// not read.
constexpr unsigned kSettingDataSize = 10;
constexpr unsigned kDecimalBufferSize = 11;  // the digits of any 32-bit value and a NUL

// The blanks are the C locale's: tab, line feed, vertical tab, form feed, carriage return, space.
constexpr bool IsBlankChar(int c) {
  constexpr int kTab = 9, kCarriageReturn = 13, kSpace = 32;
  return c == kSpace || (c >= kTab && c <= kCarriageReturn);
}

constexpr bool IsDigitChar(int c) { return c >= '0' && c <= '9'; }

// A stored text as a number: blanks, an optional sign, then digits up to the first byte that is
// not one, in 32-bit arithmetic that wraps; no digits read as 0.
constexpr LONG ParseDecimal(const char* text) {
  constexpr DWORD kBase = 10;
  unsigned at = 0;
  while (IsBlankChar(static_cast<unsigned char>(text[at]))) ++at;
  const char sign = text[at];
  if (sign == '-' || sign == '+') ++at;
  DWORD value = 0;
  while (IsDigitChar(static_cast<unsigned char>(text[at]))) {
    value = value * kBase + static_cast<DWORD>(text[at] - '0');
    ++at;
  }
  if (sign == '-') value = 0u - value;
  return static_cast<LONG>(value);
}

// The number a value's data reads as: the data as text that ends at its first NUL or after its
// `length` bytes, of which at most kSettingDataSize are looked at.
constexpr DWORD StoredSettingValue(const char* data, unsigned length) {
  char text[kSettingDataSize + 1] = {};  // a NUL after the data, so no digit is read past it
  for (unsigned i = 0; i < length && i < kSettingDataSize; ++i) text[i] = data[i];
  return static_cast<DWORD>(ParseDecimal(text));
}

// Writes the digits of `value` and a NUL into `buffer` (kDecimalBufferSize bytes), nothing after
// the NUL.
constexpr void FormatDecimal(DWORD value, char* buffer) {
  constexpr DWORD kBase = 10;
  unsigned length = 0;
  do {
    buffer[length++] = static_cast<char>('0' + value % kBase);
    value /= kBase;
  } while (value != 0);
  buffer[length] = '\0';
  for (unsigned i = 0, j = length - 1; i < j; ++i, --j) {
    const char digit = buffer[i];
    buffer[i] = buffer[j];
    buffer[j] = digit;
  }
}

// The data a value is stored as: the first kSettingDataSize bytes of `bytes`.
struct SettingData {
  char bytes[kDecimalBufferSize];
};

constexpr SettingData StoredSettingData(DWORD value) {
  SettingData data{};  // the bytes after the NUL stay zero
  FormatDecimal(value, data.bytes);
  return data;
}

// What a load takes: the value read (`read`, null when none was) where the setting accepts it, and
// the setting's default in place of a value that is missing or refused.
constexpr DWORD LoadedSettingValue(const SettingDefinition& setting, const DWORD* read) {
  return read != nullptr && setting.Accepts(*read) ? *read : setting.Default;
}
