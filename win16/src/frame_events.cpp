#include "win16/frame_events.h"

#include <atomic>

namespace win16 {
namespace {
std::atomic<FrameEventSource*> installed{nullptr};
}

FrameEventSource* InstallFrameEventSource(FrameEventSource* source) { return installed.exchange(source); }
FrameEventSource* InstalledFrameEventSource() { return installed.load(); }

unsigned DeliverDueFrameEvents() {
  FrameEventSource* source = installed.load();
  return source ? source->DeliverDueFrameEvents() : 0;
}

std::uint64_t NextFrameEventMicros() {
  FrameEventSource* source = installed.load();
  return source ? source->NextFrameEventMicros() : kNoFrameEvent;
}

}  // namespace win16
