// The private message both dialogs send themselves to reload every control from the settings.
#pragma once

#include "win16/user/user.h"

constexpr UINT WM_DLG_REFRESH = WM_USER + 200;
static_assert(WM_DLG_REFRESH == 0x4C8);
