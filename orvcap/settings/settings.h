// The nine settings in the registry, as decimal text under the display driver's key.
#pragma once

#include "win16/types.h"

constexpr unsigned kSettingDataSize = 10;
constexpr unsigned kDecimalBufferSize = 11;

WORD ReadSetting(const char* name, DWORD* value);
WORD WriteSetting(const char* name, DWORD value);
WORD LoadSettings();
WORD SaveSettings();
LONG ParseDecimal(const char* text);
void FormatDecimal(DWORD value, char* buffer);
bool IsBlankChar(int c);
bool IsDigitChar(int c);
