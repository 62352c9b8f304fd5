// Far procedures: host entry points that 16-bit code and data reach through a 16:16 far pointer.
//
// A module's data holds only numbers, so an entry point that another party calls through a far
// pointer (a thunk target, a client's DriverCallback function) is registered here and gets a code
// selector of its own. Code selectors live in the platform's global table (table bit clear), so
// they never resolve as data through win16::Resolve, and data selectors never name a procedure.
// Each procedure is registered with its signature; a call through a far pointer of another
// signature, or of no procedure at all, is refused instead of made.
#pragma once

#include "win16/kernel/types.h"

namespace win16 {

// No arguments, no result: a thunk target such as INTERRUPTEVENT.
using FarProcNoArgs = void (*)();
// The DCB_FUNCTION callback: (hDevice, uMsg, dwUser, dwParam1, dwParam2).
using FarProcCallback = void (*)(HDRVR, UINT, DWORD, DWORD, DWORD);

// Registers `fn` and gives its far pointer (code selector, offset 0), or 0 when `fn` is null or
// the table is full. `owner` (a module's instance handle, or 0) lets FreeFarProcs drop all of a
// module's procedures when it unloads.
FARPTR RegisterFarProc(FarProcNoArgs fn, HINSTANCE owner = 0);
FARPTR RegisterFarProc(FarProcCallback fn, HINSTANCE owner = 0);
// Drops one procedure; false when `proc` names none.
bool FreeFarProc(FARPTR proc);
// Drops every procedure registered for `owner` (not 0).
void FreeFarProcs(HINSTANCE owner);

// True when `proc` names a registered procedure of either signature.
bool IsFarProc(FARPTR proc);

// Calls the procedure that `proc` names. False, and nothing is called, when `proc` names no
// procedure of that signature.
bool CallFarProc(FARPTR proc);
bool CallFarProc(FARPTR proc, HDRVR hDevice, UINT uMsg, DWORD dwUser, DWORD dwParam1, DWORD dwParam2);

}  // namespace win16
