// The capture table: the eighteen frame sizes the Video Format dialog lists and the ModeIndex
// setting names by line. The driver, its dialog and the tool read it from here.
#pragma once

#include "win16/kernel/types.h"

struct CaptureMode {
  DWORD Width;
  DWORD Height;
  const char* Suffix;  // the name the dialog's list gives the size, "" for none
};

constexpr unsigned kCaptureModeCount = 18;
inline constexpr CaptureMode CaptureModeTable[kCaptureModeCount] = {
    {40, 30, ""},   {80, 60, ""},   {120, 90, ""},  {160, 120, ""},    {176, 144, "QCIF"}, {200, 150, ""},
    {240, 180, ""}, {280, 210, ""}, {320, 240, ""}, {352, 288, "CIF"}, {360, 270, ""},     {400, 300, ""},
    {440, 330, ""}, {480, 360, ""}, {520, 390, ""}, {560, 420, ""},    {600, 450, ""},     {640, 480, ""},
};
