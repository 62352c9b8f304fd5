#include "win16/kernel/platform_state.h"

#include "kernel/platform_parts.h"
#include "win16/kernel/kernel.h"

namespace win16 {

// Companions first, while what they may still call exists; the heap before the selector table
// that maps its segment; the entry lock and the clock once nothing else can hold or wait on them.
void ResetPlatform() {
  detail::ResetThunkLinks();
  detail::ResetDisplayDriver();
  detail::ResetFrameEventSource();
  detail::ResetDesktopDrivers();
  detail::ResetTimers();
  detail::ResetWindowTable();
  detail::ResetCursor();
  detail::ResetMessageQueues();
  detail::ResetFarProcs();
  detail::ResetModuleResources();
  detail::ResetModuleFiles();
  LocalRelease();
  detail::ResetSelectorTable();
  detail::ResetScreenDC();
  detail::ResetRegistryStore();
  detail::ResetRegistrySaveFailures();
  detail::ResetEntryLock();
  detail::ResetClock();
  detail::ResetTrace();
}

}  // namespace win16
