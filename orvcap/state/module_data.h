// The module's single data segment: DriverState, the thunk's data and texts, the dialogs' text
// buffer, the local heap.
#pragma once

#include <cstddef>

#include "capthk_script.h"
#include "state/driver_state.h"
#include "module_definition.h"
#include "win16/kernel/thunk.h"

constexpr std::size_t kInstanceDataSize = 16;  // reserved at the start of every data segment
constexpr std::size_t kThunkData16Offset = kInstanceDataSize;
constexpr std::size_t kDialogLineSize = 32;

struct ModuleDataSegment {
  BYTE InstanceData[kInstanceDataSize];
  // The 16-bit half's thunk data, exported as CAPTHK_THUNKDATA16.
  win16::ThunkData16 ThunkData16;
  DriverStateRecord State;
  // Far pointers to the entry points that the 32-bit companion calls, by target number.
  FARPTR ThunkTargetTable[CAPTHK_TARGET_COUNT];
  // The file names the thunk link uses, and the exported name of the companion's thunk data.
  char ModuleFileName[sizeof "orvcap.drv"];
  char CompanionFileName[sizeof "orvcap32.dll"];
  char ThunkData32Name[sizeof "capthk_ThunkData32"];
  // A list line of the Video Format dialog, formatted here so that LB_ADDSTRING can be given
  // its far pointer.
  char DialogLine[kDialogLineSize];
  alignas(4) BYTE LocalHeap[MODULE_HEAPSIZE];
};
static_assert(offsetof(ModuleDataSegment, ThunkData16) == kThunkData16Offset);

extern ModuleDataSegment ModuleData;
// Selector of the data segment, known once the start-up code has run.
extern WORD ModuleDataSelector;

// Far pointer to an object inside the data segment.
template <class T>
FARPTR DataSegmentPointer(const T& object) {
  auto offset = reinterpret_cast<const BYTE*>(&object) - reinterpret_cast<const BYTE*>(&ModuleData);
  return MakeFarPtr(ModuleDataSelector, static_cast<WORD>(offset));
}
