// orvcap32.dll: the 32-bit half of the thunk "capthk". On each frame event of the capture
// engine it calls target 0 of the 16-bit half, the driver's INTERRUPTEVENT.
#include <memory>

#include "capthk_script.h"
#include "frame_pacer.h"
#include "win16/kernel/entry_lock.h"
#include "win16/kernel/loader.h"
#include "win16/kernel/thunk.h"

extern "C" {
// The 32-bit half's thunk data, generated from the same script as the driver's.
win16::ThunkData32 capthk_ThunkData32{{'L', 'S', '0', '1'}, CAPTHK_SCRIPT_VALUE, CAPTHK_TARGET_COUNT};
}

namespace {

std::unique_ptr<orvcap32::FramePacer> pacer;

void OnFrameEvent() { win16::ThunkCall16(capthk_ThunkData32, CAPTHK_TARGET_INTERRUPTEVENT); }

}  // namespace

// Called by the platform once the link is made (attach) and before it is undone (detach); both
// come inside the driver's DLLENTRYPOINT, with the entry lock held.
extern "C" int DllMain(void* /*instance*/, DWORD reason, void* /*reserved*/) {
  if (reason == win16::DLL_PROCESS_ATTACH) {
    pacer = std::make_unique<orvcap32::FramePacer>(OnFrameEvent);
    pacer->Start();
  } else if (reason == win16::DLL_PROCESS_DETACH && pacer) {
    // A frame event in flight waits for the entry lock; let it in (it finds the link undone and
    // returns) so that the pacer can stop.
    std::size_t depth = win16::ReleaseModuleLock();
    pacer->Stop();
    pacer.reset();
    win16::ReenterModule(depth);
  }
  return 1;
}
