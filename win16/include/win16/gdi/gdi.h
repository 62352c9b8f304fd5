// GDI: the screen device context and the escapes that reach the installed display driver.
#pragma once

#include "win16/kernel/types.h"

// The device context of the whole screen. Only hwnd 0 is served, and only one screen DC is out
// at a time: a second GetDC before the first is released answers 0. Each GetDC hands out a new
// handle value, so a handle from an earlier GetDC is not accepted again.
HDC GetDC(HWND hwnd);
// 1 when `hdc` is the screen DC that is out (hwnd 0), else 0.
int ReleaseDC(HWND hwnd, HDC hdc);

// Hands the cbInput-byte input packet and the output buffer (the same size as the input) to the
// installed display driver and gives its signed result. 0 when no driver is installed, `hdc` is
// not the screen DC that is out, cbInput is negative, or a packet pointer is missing.
INT16 Escape(HDC hdc, INT16 code, INT16 cbInput, const void* in, void* out);
