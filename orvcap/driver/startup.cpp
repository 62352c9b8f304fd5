#include "driver/startup.h"

#include <cstring>

#include "dialogs/module_resources.h"
#include "driver/module_data.h"
#include "win16/kernel.h"
#include "win16/resources.h"

ModuleDataSegment ModuleData{};
DriverStateRecord& DriverState = ModuleData.State;
WORD ModuleDataSelector = 0;

// The module's information, read by the platform's loader from this section of the file.
[[gnu::section(".orvcap_modinfo"), gnu::used]] static const char kModuleInfo[] =
    "name=" MODULE_NAME "\n"
    "description=" MODULE_DESCRIPTION "\n"
    "heapsize=" MODULE_HEAPSIZE_TEXT "\n"
    "exports=\n" MODULE_EXPORT_TABLE;

extern "C" HINSTANCE ModuleEntry() {
  ModuleDataSelector = LocalInit(&ModuleData, sizeof ModuleData, offsetof(ModuleDataSegment, LocalHeap),
                                 static_cast<WORD>(offsetof(ModuleDataSegment, LocalHeap) + MODULE_HEAPSIZE));
  if (ModuleDataSelector == 0) return 0;
  HINSTANCE instance = ModuleDataSelector;  // a library's instance handle is its data segment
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
