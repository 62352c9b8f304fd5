// The entry lock (the Win16 lock): every entry into the module runs under it, so that entries
// never overlap. It is recursive for the thread that holds it, and a modal loop releases it
// completely while it waits for input, so that other entries may run meanwhile.
#pragma once

#include <cstddef>

namespace win16 {

void EnterModule();
void LeaveModule();
// Releases every level the calling thread holds and gives the count to hand to ReenterModule.
std::size_t ReleaseModuleLock();
void ReenterModule(std::size_t depth);
bool HoldsModuleLock();

class ModuleEntry {
 public:
  ModuleEntry() { EnterModule(); }
  ~ModuleEntry() { LeaveModule(); }
  ModuleEntry(const ModuleEntry&) = delete;
  ModuleEntry& operator=(const ModuleEntry&) = delete;
};

}  // namespace win16
