/*
 * Keeps the capture source and destination rectangles in DriverState in step with the two stored
 * formats, and answers the rectangle messages. A capture setter accepts just the rectangle that
 * spans its format's whole frame, so a client cannot crop or scale with it, and a new format must
 * be stored before its rectangle, as SetCaptureFormat and SetSourceFormat do. HandleRectMessage
 * first picks field and setter by channel and direction, then acts on dwFlags.
 */
#include "capture/rectangles.h"

#include <cstring>

#include "hw/ext_in_rect.h"
#include "state/driver_state.h"
#include "win16/kernel/memory.h"

namespace {

// These limits are only reported to a client that asks; the capture setters compare with the
// format instead.
constexpr RECT kMinRect = {0, 0, 32, 32};
constexpr RECT kMaxRect = {0, 0, 1024, 768};

// A rectangle that spans a whole frame of the given size from (0, 0).
bool SpansFrame(const RECT& r, const BITMAPINFOHEADER& format) {
  // The size is cut to signed 16 bits as WholeFrame does, so a height of -480 needs a bottom of
  // -480.
  return r.left == 0 && r.top == 0 && r.right == static_cast<INT16>(LoWord(static_cast<DWORD>(format.biWidth))) &&
         r.bottom == static_cast<INT16>(LoWord(static_cast<DWORD>(format.biHeight)));
}

DWORD Store(RECT& field, const RECT* rect) {
  std::memcpy(&field, rect, sizeof(RECT));
  return DV_ERR_OK;
}

DWORD Copy(RECT* rect, const RECT& field) {
  std::memcpy(rect, &field, sizeof(RECT));
  return DV_ERR_OK;
}

using RectSetter = DWORD (*)(const RECT*);

}  // namespace

DWORD SetCaptureSourceRect(const RECT* rect) {
  if (!SpansFrame(*rect, DriverState.SourceFormat)) return DV_ERR_PARAM1;
  return Store(DriverState.CaptureSourceRect, rect);
}

DWORD GetCaptureSourceRect(RECT* rect) { return Copy(rect, DriverState.CaptureSourceRect); }

DWORD SetCaptureDestRect(const RECT* rect) {
  if (!SpansFrame(*rect, DriverState.CaptureFormat)) return DV_ERR_PARAM1;
  return Store(DriverState.CaptureDestRect, rect);
}

DWORD HandleRectMessage(ChannelInstance* instance, WORD isSource, FARPTR rectPointer, DWORD dwFlags) {
  auto* rect = FarPtrTo<RECT>(rectPointer);
  if (rect == nullptr) return DV_ERR_PARAM1;

  RECT* field = nullptr;
  RectSetter setter = nullptr;
  if (instance->ChannelType == VIDEO_EXTERNALIN && !isSource) {
    field = &DriverState.ExtInDestRect;
    setter = SetExtInDestRect;
  } else if (instance->ChannelType == VIDEO_IN && isSource) {
    field = &DriverState.CaptureSourceRect;
    setter = SetCaptureSourceRect;
  } else if (instance->ChannelType == VIDEO_IN) {
    field = &DriverState.CaptureDestRect;
    setter = SetCaptureDestRect;
  } else {
    return DV_ERR_NOTSUPPORTED;  // the external-in channel has no source rectangle
  }

  // GET must come with CURRENT, MIN or MAX; alone it is refused.
  switch (dwFlags) {
    case VIDEO_CONFIGURE_SET:
    case VIDEO_CONFIGURE_SET | VIDEO_CONFIGURE_CURRENT:
      return setter(rect);
    case VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_CURRENT:
      return Copy(rect, *field);
    case VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_MIN:
      return Copy(rect, kMinRect);
    case VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_MAX:
      return Copy(rect, kMaxRect);
    default:
      return DV_ERR_NOTSUPPORTED;
  }
}
