// The picture of each video standard as the driver frames it: the external-in size, which is
// also the capture window of engine command 3, and the lines of a frame the capture unit takes.
#pragma once

#include "win16/kernel/types.h"

struct StandardWindow {
  LONG Width;
  LONG Height;
  DWORD FirstLine;
  DWORD EndLine;
};
constexpr StandardWindow kPalWindow = {370, 275, 26, 301};
constexpr StandardWindow kNtscWindow = {320, 240, 18, 258};
static_assert(kPalWindow.EndLine - kPalWindow.FirstLine == static_cast<DWORD>(kPalWindow.Height));
static_assert(kNtscWindow.EndLine - kNtscWindow.FirstLine == static_cast<DWORD>(kNtscWindow.Height));
