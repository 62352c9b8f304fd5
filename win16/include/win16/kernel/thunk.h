// Flat thunks: the link between a 16-bit module and its 32-bit companion DLL.
//
// Both halves carry a thunk data block generated from one thunk script: the 16-bit half's block
// (ThunkData16, in the module's data segment) and the 32-bit half's (ThunkData32, exported by the
// companion under a name the 16-bit half gives). ThunkConnect16, called by the 16-bit module at
// attach, finds the companion beside the module by its file name, loads it, checks that both
// blocks carry the signature and the same script value, and hands the 16-bit target table to the
// 32-bit block; the companion then calls 16-bit targets through ThunkCall16. At detach it undoes
// the link and unloads the companion.
#pragma once

#include <atomic>

#include "win16/kernel/types.h"

namespace win16 {

constexpr char kThunkSignature[4] = {'L', 'S', '0', '1'};

#pragma pack(push, 1)
// The 16-bit half's block, in 16-bit memory.
struct ThunkData16 {
  char Signature[4];   // "LS01"
  DWORD ScriptValue;   // derived from the thunk script; both halves carry the same
  FARPTR TargetTable;  // far pointer to the table of far pointers to the 16-bit targets
  DWORD LinkState;     // 0 in the module's image; the link's number while linked
};
#pragma pack(pop)
static_assert(sizeof(ThunkData16) == 16);

// The 32-bit half's block, in the companion's own (flat) memory.
struct ThunkData32 {
  char Signature[4];
  DWORD ScriptValue;
  DWORD TargetCount;                   // targets the script declares
  std::atomic<FARPTR> TargetTable{0};  // set while linked, by ThunkConnect16 only
};

// The companion's entry, exported as "DllMain": called with DLL_PROCESS_ATTACH once the link is
// made (a FALSE answer undoes the link) and with DLL_PROCESS_DETACH before it is undone.
using CompanionEntryFn = int (*)(void* instance, DWORD reason, void* reserved);

// Calls 16-bit target `target` of a linked block under the entry lock. False when the block is
// not linked (or no longer), the target is beyond the script's targets, or the table entry names
// no procedure.
bool ThunkCall16(const ThunkData32& data, unsigned target);

// Number of links currently made, for tests and diagnostics.
std::size_t ThunkLinkCount();

}  // namespace win16

// KERNEL ordinal 651. The texts are far pointers to zero-terminated file names and to the exported
// name of the 32-bit block; `thunkSegment` is the 16-bit half's code selector. TRUE on success.
// Fails when a text or the 16-bit block does not resolve, the 16-bit module is not loaded, the
// companion cannot be loaded or does not export the block, the blocks differ in signature or
// script value, or (at detach) no link was made.
BOOL ThunkConnect16(FARPTR pszDll16, FARPTR pszDll32, HINSTANCE hInst, DWORD dwReason, FARPTR thunkData16,
                    FARPTR pszThunkData32, WORD thunkSegment);
