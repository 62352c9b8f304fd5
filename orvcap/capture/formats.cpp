#include "capture/formats.h"

#include <cstring>

#include "capture/rectangles.h"
#include "state/driver_state.h"
#include "hw/engine.h"
#include "win16/kernel/memory.h"

namespace {

constexpr WORD kPlanes = 1;
// The engine writes 16-bit pixels and is told no depth, so that is the only depth a capture can
// have without running past the client's buffer.
constexpr WORD kCaptureBitCount = 16;
// The widest capture whose 16-bit line size stays exact in 16-bit arithmetic:
// 4094 x 16 + 31 = 65535.
constexpr DWORD kMaxCaptureWidth = 4094;
// The destination rectangle that the engine fills carries the height in its signed 16-bit bottom.
// A height beyond that range gives a rectangle that disagrees with biSizeImage, and for some
// heights a 32-bit image size that wraps below the lines the engine writes.
constexpr LONG kMinCaptureHeight = -32768, kMaxCaptureHeight = 32767;

// The rectangle (0, 0, width, height) of a format, from the low 16 bits of its size.
RECT WholeFrame(const BITMAPINFOHEADER& format) {
  return RECT{0, 0, static_cast<INT16>(LoWord(static_cast<DWORD>(format.biWidth))),
              static_cast<INT16>(LoWord(static_cast<DWORD>(format.biHeight)))};
}

DWORD AnswerQuerySize(FARPTR configParms) {
  const auto* parms = FarPtrTo<VIDEOCONFIGPARMS>(configParms);
  if (parms == nullptr) return DV_ERR_PARAM1;
  return win16::WriteDword(parms->lpdwReturn, kFormatHeaderSize) ? DV_ERR_OK : DV_ERR_PARAM1;
}

// The caller's header for a set or get, resolved for a whole header. A size below a header is
// left to the setter or getter to refuse.
DWORD ResolveHeader(FARPTR configParms, BITMAPINFOHEADER*& header, WORD& size) {
  const auto* parms = FarPtrTo<VIDEOCONFIGPARMS>(configParms);
  if (parms == nullptr) return DV_ERR_PARAM1;
  if (parms->lpData1 == kNullFarPtr) return DV_ERR_PARAM2;
  size = LoWord(parms->dwSize1);
  header = FarPtrTo<BITMAPINFOHEADER>(parms->lpData1);
  if (header == nullptr && size >= kFormatHeaderSize) return DV_ERR_PARAM2;
  return DV_ERR_OK;
}

}  // namespace

WORD LineSize(LONG width, WORD bitCount) {
  WORD bits = static_cast<WORD>(LoWord(static_cast<DWORD>(width)) * bitCount);
  WORD padded = static_cast<WORD>(bits + 31);
  return static_cast<WORD>((padded & ~WORD{31}) / 8);
}

DWORD SetCaptureFormat(const BITMAPINFOHEADER* header, WORD size) {
  if (size < kFormatHeaderSize) return DV_ERR_SIZEFIELD;
  if (header->biSize != kFormatHeaderSize) return DV_ERR_PARAM2;
  if (header->biPlanes != kPlanes) return DV_ERR_BADFORMAT;
  if (header->biCompression != BI_RGB) return DV_ERR_BADFORMAT;
  if (header->biBitCount != kCaptureBitCount) return DV_ERR_BADFORMAT;
  if (static_cast<DWORD>(header->biWidth) > kMaxCaptureWidth) return DV_ERR_BADFORMAT;
  if (header->biHeight < kMinCaptureHeight || header->biHeight > kMaxCaptureHeight) return DV_ERR_BADFORMAT;

  DriverState.CaptureStride = LineSize(header->biWidth, header->biBitCount);
  std::memmove(&DriverState.CaptureFormat, header, sizeof(BITMAPINFOHEADER));  // may be itself
  RECT dest = WholeFrame(DriverState.CaptureFormat);
  SetCaptureDestRect(&dest);
  DWORD sizeImage = DWORD{DriverState.CaptureStride} * static_cast<DWORD>(DriverState.CaptureFormat.biHeight);
  DriverState.CaptureFormat.biSizeImage = sizeImage < kMinSizeImage ? kMinSizeImage : sizeImage;
  if (DriverState.CaptureUnitReady) {
    EngineSetCaptureSize(static_cast<DWORD>(DriverState.CaptureFormat.biWidth),
                         static_cast<DWORD>(DriverState.CaptureFormat.biHeight));
  }
  return DV_ERR_OK;
}

DWORD GetCaptureFormat(BITMAPINFOHEADER* header, WORD size) {
  if (size < kFormatHeaderSize) return DV_ERR_SIZEFIELD;
  std::memcpy(header, &DriverState.CaptureFormat, sizeof(BITMAPINFOHEADER));
  return DV_ERR_OK;
}

DWORD SetSourceFormat(const BITMAPINFOHEADER* header, WORD size) {
  if (size < kFormatHeaderSize) return DV_ERR_SIZEFIELD;
  if (header->biSize != kFormatHeaderSize || header->biCompression != BI_RGB || header->biPlanes != kPlanes) {
    return DV_ERR_PARAM2;
  }
  std::memmove(&DriverState.SourceFormat, header, sizeof(BITMAPINFOHEADER));
  RECT source = WholeFrame(DriverState.SourceFormat);
  SetCaptureSourceRect(&source);
  return DV_ERR_OK;
}

DWORD HandleFormatMessage(ChannelInstance* instance, UINT message, DWORD dwFlags, FARPTR configParms) {
  if (instance->ChannelType != VIDEO_IN) return DV_ERR_NOTSUPPORTED;
  if (message != DVM_FORMAT) return DV_ERR_NOTSUPPORTED;
  BITMAPINFOHEADER* header = nullptr;
  WORD size = 0;
  switch (dwFlags) {
    case VIDEO_CONFIGURE_QUERYSIZE:
    case VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_QUERYSIZE:
      return AnswerQuerySize(configParms);
    case VIDEO_CONFIGURE_SET:
    case VIDEO_CONFIGURE_SET | VIDEO_CONFIGURE_CURRENT:
      if (DWORD refused = ResolveHeader(configParms, header, size)) return refused;
      return SetCaptureFormat(header, size);
    case VIDEO_CONFIGURE_GET:
    case VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_CURRENT:
      if (DWORD refused = ResolveHeader(configParms, header, size)) return refused;
      return GetCaptureFormat(header, size);
    case VIDEO_CONFIGURE_QUERY | VIDEO_CONFIGURE_SET:
    case VIDEO_CONFIGURE_QUERY | VIDEO_CONFIGURE_GET:
      return DV_ERR_OK;
    default:
      return DV_ERR_NOTSUPPORTED;
  }
}
