// The resets of the platform's parts, each kept beside the state it returns to the start, and
// called together by ResetPlatform (platform_state.h).
#pragma once

namespace win16::detail {

void ResetThunkLinks();
void ResetDisplayDriver();
void ResetFrameEventSource();
void ResetDesktopDrivers();
void ResetTimers();
void ResetWindowTable();
void ResetCursor();
void ResetMessageQueues();
void ResetFarProcs();
void ResetModuleResources();
void ResetModuleFiles();
void ResetSelectorTable();
void ResetScreenDC();
void ResetEntryLock();
void ResetClock();
void ResetTrace();
void ResetRegistryStore();
void ResetRegistrySaveFailures();

}  // namespace win16::detail
