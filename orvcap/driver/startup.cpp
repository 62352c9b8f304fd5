#include "driver/startup.h"

#include <cstring>

#include "capture/stream.h"
#include "dialogs/module_resources.h"
#include "state/module_data.h"
#include "win16/kernel/far_proc.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/resources.h"

// The module's initial data: everything 0 but the thunk data and the texts.
ModuleDataSegment ModuleData{
    .InstanceData = {},
    .ThunkData16 = {{'L', 'S', '0', '1'}, CAPTHK_SCRIPT_VALUE, kNullFarPtr, 0},
    .State = {},
    .ThunkTargetTable = {},
    .ModuleFileName = "orvcap.drv",
    .CompanionFileName = "orvcap32.dll",
    .ThunkData32Name = "capthk_ThunkData32",
    .LocalHeap = {},
};
DriverStateRecord& DriverState = ModuleData.State;
WORD ModuleDataSelector = 0;

// CAPTHK_THUNKDATA16 is exported as the thunk data block inside the data segment.
static_assert(kThunkData16Offset == 16 && sizeof(win16::ThunkData16) == 16);
asm(".globl CAPTHK_THUNKDATA16\n"
    ".type CAPTHK_THUNKDATA16, @object\n"
    ".size CAPTHK_THUNKDATA16, 16\n"
    ".set CAPTHK_THUNKDATA16, ModuleData + 16\n");

// The module's information, read by the platform's loader from this section of the file.
WIN16_MODULE_SECTION(".orvcap_modinfo")
static const char kModuleInfo[] = "name=" MODULE_NAME
                                  "\n"
                                  "description=" MODULE_DESCRIPTION
                                  "\n"
                                  "heapsize=" MODULE_HEAPSIZE_TEXT
                                  "\n"
                                  "exports=\n" MODULE_EXPORT_TABLE;

namespace {

// The fix-ups of the module's data that refer to its code and to itself: the thunk's target
// table and the block's pointer to it.
bool FixUpThunkData(HINSTANCE instance) {
  FARPTR interruptEvent = win16::RegisterFarProc(&INTERRUPTEVENT, instance);
  if (interruptEvent == kNullFarPtr) return false;
  ModuleData.ThunkTargetTable[CAPTHK_TARGET_INTERRUPTEVENT] = interruptEvent;
  ModuleData.ThunkData16.TargetTable = DataSegmentPointer(ModuleData.ThunkTargetTable);
  return true;
}

}  // namespace

extern "C" HINSTANCE ModuleEntry() {
  win16::FreeFarProcs(ModuleDataSelector);  // of an earlier start in this process, if any
  ModuleDataSelector = LocalInit(&ModuleData, sizeof ModuleData, offsetof(ModuleDataSegment, LocalHeap),
                                 static_cast<WORD>(offsetof(ModuleDataSegment, LocalHeap) + MODULE_HEAPSIZE));
  if (ModuleDataSelector == 0) return 0;
  HINSTANCE instance = ModuleDataSelector;  // a library's instance handle is its data segment
  if (!FixUpThunkData(instance)) return 0;
  win16::RegisterModuleResources(instance, ModuleResources());
  ModuleStart(instance, MODULE_HEAPSIZE, "");
  return instance;
}

WORD ModuleStart(HINSTANCE instance, WORD /*heapSize*/, const char* /*commandLine*/) {
  auto* first = reinterpret_cast<BYTE*>(&DriverState.ModuleInstance);
  auto* end = reinterpret_cast<BYTE*>(&DriverState) + sizeof DriverState;
  std::memset(first, 0, static_cast<std::size_t>(end - first));
  DriverState.ModuleInstance = instance;
  return 1;
}
