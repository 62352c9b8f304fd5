// The module's single data segment: DriverState, the thunk's data and texts, the dialogs' text
// buffer, the local heap.
#pragma once

#include <cstddef>

#include "driver/driver_state.h"
#include "module_definition.h"

constexpr std::size_t kInstanceDataSize = 16;  // reserved at the start of every data segment
constexpr std::size_t kDialogLineSize = 32;

struct ModuleDataSegment {
  BYTE InstanceData[kInstanceDataSize];
  DriverStateRecord State;
  // A list line of the Video Format dialog, formatted here so that LB_ADDSTRING can be given
  // its far pointer.
  char DialogLine[kDialogLineSize];
  alignas(4) BYTE LocalHeap[MODULE_HEAPSIZE];
};

extern ModuleDataSegment ModuleData;
// Selector of the data segment, known once the start-up code has run.
extern WORD ModuleDataSelector;

// Far pointer to an object inside the data segment.
template <class T>
FARPTR DataSegmentPointer(const T& object) {
  auto offset = reinterpret_cast<const BYTE*>(&object) - reinterpret_cast<const BYTE*>(&ModuleData);
  return MakeFarPtr(ModuleDataSelector, static_cast<WORD>(offset));
}
