/*
 * Runs the capture stream: client buffers wait in a queue, and the frame event fills the oldest
 * one when a frame is due and hands it back by callback. StreamInit must come first;
 * StreamAddBuffer and StreamStart then supply buffers and let INTERRUPTEVENT act. StreamStop
 * leaves the queue alone, so StreamReset has to return waiting buffers before StreamFini agrees to
 * close. All state is in DriverState, but the queue's links lie in the client's own headers, so
 * each link is resolved and checked again before it is followed.
 */
#include "capture/stream.h"

#include "state/driver_state.h"
#include "hw/engine.h"
#include "win16/kernel/memory.h"
#include "win16/mmsystem/mmsystem.h"

namespace {

constexpr DWORD kMicrosPerMilli = 1000;
constexpr DWORD kMmTimeSize = sizeof(MMTIME);
// A walk along the queue's links stops after this many headers, so that links a client has
// overwritten into a ring cannot hold an entry forever.
constexpr DWORD kMaxQueueWalk = 0x10000;

// The header that a queue link names, while it is still a queued header; nullptr otherwise.
VIDEOHDR* QueuedHeader(FARPTR header) {
  auto* hdr = FarPtrTo<VIDEOHDR>(header);
  return hdr != nullptr && (hdr->dwFlags & VHDR_INQUEUE) != 0 ? hdr : nullptr;
}

// The last queued header, or nullptr when the queue is empty. When the recorded tail no longer
// resolves, the queue ends at the last header reached from the head.
VIDEOHDR* QueueLastHeader() {
  if (DriverState.QueueTail == kNullFarPtr) return nullptr;
  if (VIDEOHDR* tail = QueuedHeader(DriverState.QueueTail)) return tail;
  // The walk repairs the queue. With head A linked to B and B linked to a header that is gone, it
  // stops at B, clears B's link and records B as the tail. If not even the head is a queued
  // header, the queue becomes empty.
  FARPTR last = kNullFarPtr;
  VIDEOHDR* lastHeader = nullptr;
  FARPTR p = DriverState.QueueHead;
  for (DWORD n = 0; n < kMaxQueueWalk; ++n) {
    VIDEOHDR* hdr = QueuedHeader(p);
    if (hdr == nullptr) break;
    last = p;
    lastHeader = hdr;
    p = hdr->dwReserved[0];
  }
  // Cutting the link here also opens a ring, which the walk leaves only at its step limit.
  if (lastHeader != nullptr) lastHeader->dwReserved[0] = kNullFarPtr;
  DriverState.QueueHead = lastHeader != nullptr ? DriverState.QueueHead : kNullFarPtr;
  DriverState.QueueTail = last;
  return lastHeader;
}

bool StreamGuard() { return DriverState.StreamInitialized != 0; }

// Frame number FramesCaptured is due at FramesCaptured x MicroSecPerFrame / 1000 ms, both
// factors signed 32-bit, the product in 64 bits, the quotient truncated to 32 bits.
DWORD FrameDueTime() {
  // At 33333 microseconds per frame, frame 30 is due at 999990 / 1000 = 999 ms. A signed 32-bit
  // product would overflow from frame 64426 on, after about 36 minutes.
  std::int64_t product = std::int64_t{static_cast<LONG>(DriverState.FramesCaptured)} *
                         std::int64_t{static_cast<LONG>(DriverState.MicroSecPerFrame)};
  return static_cast<DWORD>(static_cast<LONG>(product / kMicrosPerMilli));
}

}  // namespace

// Reads the copy in StreamParams, which StreamFini leaves in place, so the close message still
// reaches the client after the stream is marked closed.
void NotifyClient(UINT message, DWORD dwParam1) {
  const VIDEO_STREAM_INIT_PARMS& parms = DriverState.StreamParams;
  if (parms.dwCallback == 0) return;
  DriverCallback(parms.dwCallback, HiWord(parms.dwFlags), LoWord(parms.hVideo), message, parms.dwCallbackInst, dwParam1,
                 0);
}

void QueuePut(FARPTR header) {
  auto* hdr = FarPtrTo<VIDEOHDR>(header);
  if (hdr == nullptr) return;
  hdr->dwFlags &= ~VHDR_DONE;
  // Without this flag QueuedHeader would take the header for the end of the queue, and QueueTake
  // would drop it.
  hdr->dwFlags |= VHDR_INQUEUE;
  hdr->dwReserved[0] = kNullFarPtr;
  if (VIDEOHDR* tail = QueueLastHeader()) {
    tail->dwReserved[0] = header;
  } else {
    DriverState.QueueHead = header;
  }
  DriverState.QueueTail = header;
}

FARPTR QueueTake() {
  FARPTR taken = DriverState.QueueHead;
  if (taken == kNullFarPtr) return kNullFarPtr;
  VIDEOHDR* hdr = QueuedHeader(taken);
  if (hdr == nullptr) {  // the link no longer names a queued header: the queue ends here
    DriverState.QueueHead = DriverState.QueueTail = kNullFarPtr;
    return kNullFarPtr;
  }
  hdr->dwFlags &= ~VHDR_INQUEUE;
  DriverState.QueueHead = hdr->dwReserved[0];
  // A tail left behind would do harm when the client queues this same header again: QueuePut sets
  // its flag first, QueueLastHeader would then return that header as the tail, and it would be
  // linked to itself while the head stayed null.
  if (DriverState.QueueHead == kNullFarPtr) DriverState.QueueTail = kNullFarPtr;
  return taken;
}

DWORD CaptureIntoBuffer(FARPTR header) {
  VIDEOHDR* hdr = FarPtrTo<VIDEOHDR>(header);
  DWORD sizeImage = DriverState.CaptureFormat.biSizeImage;
  // StreamAddBuffer made the same size test, but SetCaptureFormat may have enlarged the image
  // while the buffer waited.
  if (hdr == nullptr || hdr->dwBufferLength < sizeImage) return DV_ERR_SIZEFIELD;
  DWORD captureTime = hdr->dwTimeCaptured;
  EngineCaptureFrame(hdr->lpData, &captureTime);
  hdr->dwTimeCaptured = captureTime;
  hdr->dwFlags |= VHDR_DONE | VHDR_KEYFRAME;
  hdr->dwBytesUsed = sizeImage;
  return DV_ERR_OK;
}

DWORD StreamInit(FARPTR parms) {
  if (DriverState.StreamInitialized != 0) return DV_ERR_NONSPECIFIC;
  const auto* init = FarPtrTo<VIDEO_STREAM_INIT_PARMS>(parms);
  if (init == nullptr) return DV_ERR_PARAM1;
  // The block is copied, since later callbacks need its values after this call has returned.
  DriverState.StreamParams = *init;
  DriverState.StreamInitialized = 1;
  DriverState.FramesCaptured = 0;
  DriverState.StreamTime = 0;
  DriverState.FramesSkipped = 0;
  DriverState.QueueHead = DriverState.QueueTail = kNullFarPtr;
  DriverState.MicroSecPerFrame = init->dwMicroSecPerFrame;
  if (EngineStreamInit() == 0) return DV_ERR_NONSPECIFIC;
  NotifyClient(MM_DRVM_OPEN, 0);
  return DV_ERR_OK;
}

DWORD StreamStop() {
  if (!StreamGuard()) return DV_ERR_NONSPECIFIC;
  // Cleared first, so that a frame event arriving from here on returns without touching the queue.
  DriverState.Streaming = 0;
  EngineStreamStop();
  return DV_ERR_OK;
}

DWORD StreamFini() {
  if (!StreamGuard()) return DV_ERR_NONSPECIFIC;
  // Waiting buffers still belong to the queue, so the client must get them back through
  // StreamReset first.
  if (DriverState.QueueHead != kNullFarPtr) return DV_ERR_STILLPLAYING;
  StreamStop();
  DriverState.StreamInitialized = 0;
  DriverState.QueueHead = DriverState.QueueTail = kNullFarPtr;
  NotifyClient(MM_DRVM_CLOSE, 0);
  return DV_ERR_OK;
}

DWORD StreamAddBuffer(FARPTR header) {
  if (!StreamGuard()) return DV_ERR_NONSPECIFIC;
  auto* hdr = FarPtrTo<VIDEOHDR>(header);
  if (hdr == nullptr) return DV_ERR_NONSPECIFIC;
  if ((hdr->dwFlags & VHDR_PREPARED) == 0) return DV_ERR_UNPREPARED;
  // Queuing a header twice would overwrite its link and lose the headers behind it.
  if ((hdr->dwFlags & VHDR_INQUEUE) != 0) return DV_ERR_NONSPECIFIC;
  if (hdr->dwBufferLength < DriverState.CaptureFormat.biSizeImage) return DV_ERR_NONSPECIFIC;
  // Resolves the full stated length, not just the image size, so a buffer that does not resolve is
  // refused now and not at the frame event.
  if (win16::ResolveHuge(hdr->lpData, hdr->dwBufferLength) == nullptr) return DV_ERR_PARAM1;
  hdr->dwFlags &= ~VHDR_DONE;
  hdr->dwBytesUsed = 0;
  QueuePut(header);
  return DV_ERR_OK;
}

DWORD StreamStart() {
  if (!StreamGuard()) return DV_ERR_NONSPECIFIC;
  // Frame 0 is due at 0 ms, so the first event with a valid stream time captures at once if a
  // buffer waits. The skipped count is kept across a restart.
  DriverState.FramesCaptured = 0;
  DriverState.Streaming = 1;
  EngineStreamStart();
  return DV_ERR_OK;
}

DWORD StreamReset() {
  if (!StreamGuard()) return DV_ERR_NONSPECIFIC;
  StreamStop();
  // The queue is detached before the first callback, so that a client that queues a buffer again
  // from its callback finds it queued afterwards instead of handed back in an endless round.
  FARPTR pending = DriverState.QueueHead;
  DriverState.QueueHead = DriverState.QueueTail = kNullFarPtr;
  for (DWORD n = 0; n < kMaxQueueWalk; ++n) {
    VIDEOHDR* hdr = QueuedHeader(pending);
    if (hdr == nullptr) break;
    FARPTR header = pending;
    // The next link is read before the callback, because a client that queues this header again
    // there has its link cleared by QueuePut.
    pending = hdr->dwReserved[0];
    // StreamAddBuffer refuses a header that still carries this flag.
    hdr->dwFlags &= ~VHDR_INQUEUE;
    hdr->dwFlags |= VHDR_DONE;
    NotifyClient(MM_DRVM_DATA, header);
  }
  return DV_ERR_OK;
}

DWORD StreamGetError(FARPTR errorOut, FARPTR skippedOut) {
  if (errorOut != kNullFarPtr)
    win16::WriteDword(errorOut, DriverState.FramesSkipped != 0 ? DV_ERR_NO_BUFFERS : DV_ERR_OK);
  if (skippedOut != kNullFarPtr) win16::WriteDword(skippedOut, DriverState.FramesSkipped);
  // Reading clears the count, so the next call tells only of frames skipped since this one.
  DriverState.FramesSkipped = 0;
  return DV_ERR_OK;
}

DWORD StreamGetPosition(FARPTR time, DWORD size) {
  if (size != kMmTimeSize) return DV_ERR_NOTSUPPORTED;
  auto* mmtime = FarPtrTo<MMTIME>(time);
  if (mmtime == nullptr) return DV_ERR_PARAM1;
  mmtime->wType = TIME_MS;
  // This is the time the last frame event stored, or 0 after StreamInit; the engine is not asked
  // again.
  mmtime->u.ms = DriverState.StreamTime;
  return DV_ERR_OK;
}

DWORD HandleStreamMessage(ChannelInstance* instance, UINT message, LPARAM lParam1, LPARAM lParam2) {
  auto p1 = static_cast<FARPTR>(lParam1);
  auto p2 = static_cast<FARPTR>(lParam2);
  if (instance->ChannelType == VIDEO_EXTERNALIN) {
    // This channel has no stream of its own: opening and closing succeed without touching the
    // capture stream's state.
    return message == DVM_STREAM_INIT || message == DVM_STREAM_FINI ? DV_ERR_OK : DV_ERR_NOTSUPPORTED;
  }
  if (instance->ChannelType != VIDEO_IN) return DV_ERR_NOTSUPPORTED;
  switch (message) {
    case DVM_STREAM_ADDBUFFER:
      return StreamAddBuffer(p1);
    case DVM_STREAM_FINI:
      return StreamFini();
    case DVM_STREAM_GETERROR:
      return StreamGetError(p1, p2);
    case DVM_STREAM_GETPOSITION:
      return StreamGetPosition(p1, p2);
    case DVM_STREAM_INIT:
      return StreamInit(p1);
    case DVM_STREAM_RESET:
      return StreamReset();
    case DVM_STREAM_START:
      return StreamStart();
    case DVM_STREAM_STOP:
      return StreamStop();
    default:  // DVM_STREAM_PREPAREHEADER, DVM_STREAM_UNPREPAREHEADER and the rest of the range
      return DV_ERR_NOTSUPPORTED;
  }
}

extern "C" void INTERRUPTEVENT() {
  if (DriverState.Streaming == 0) return;
  DriverState.StreamTime = EngineStreamTime();
  if (DriverState.StreamTime == kNoStreamTime) return;
  // At 33333 microseconds per frame with two frames captured, the next is due at 66 ms: an event
  // at 50 ms returns here, one at 66 ms goes on.
  if (FrameDueTime() > DriverState.StreamTime) return;
  FARPTR header = QueueTake();
  if (header == kNullFarPtr) {
    // FramesCaptured stays as it is, so the same frame remains due and the next event tries again.
    DriverState.FramesSkipped += 1;
    NotifyClient(MM_DRVM_ERROR, DriverState.FramesSkipped);
    return;
  }
  if (CaptureIntoBuffer(header) != DV_ERR_OK) {
    // The header has already left the queue, so it goes back to the client even though the capture
    // failed, marked done with time 0. The frame is not counted and stays due.
    if (VIDEOHDR* hdr = FarPtrTo<VIDEOHDR>(header)) {
      hdr->dwTimeCaptured = 0;
      hdr->dwFlags |= VHDR_DONE;
    }
    NotifyClient(MM_DRVM_DATA, header);
    return;
  }
  NotifyClient(MM_DRVM_DATA, header);
  DriverState.FramesCaptured += 1;
}
