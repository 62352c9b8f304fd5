/*
 * Holds a pointer to the installed frame event source and forwards to it; with none installed, no
 * events are delivered and kNoFrameEvent is the next time.
 */
#include "win16/frame_events.h"

#include <atomic>

#include "platform_parts.h"

namespace win16 {
namespace {
std::atomic<FrameEventSource*> installed{nullptr};
}

FrameEventSource* InstallFrameEventSource(FrameEventSource* source) { return installed.exchange(source); }
FrameEventSource* InstalledFrameEventSource() { return installed.load(); }

void detail::ResetFrameEventSource() { installed.store(nullptr); }

unsigned DeliverDueFrameEvents() {
  // Loaded once, so the null test and the call use the same pointer.
  FrameEventSource* source = installed.load();
  return source ? source->DeliverDueFrameEvents() : 0;
}

std::uint64_t NextFrameEventMicros() {
  FrameEventSource* source = installed.load();
  return source ? source->NextFrameEventMicros() : kNoFrameEvent;
}

}  // namespace win16
