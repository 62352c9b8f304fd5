#include "capture/single_frame.h"

#include <algorithm>
#include <cstring>

#include "state/driver_state.h"
#include "hw/decoder.h"
#include "hw/engine.h"
#include "hw/standard.h"
#include "win16/kernel/memory.h"
#include "win16/mmsystem/mmsystem.h"

namespace {

constexpr DWORD kDetectPeriodMs = 2500;  // after the external-in open, before detection may run
constexpr DWORD kMaxFadeLevel = 31;
constexpr unsigned kRedShift = 10, kGreenShift = 5;
constexpr DWORD kPlaceholderPixelBytes = 2;
constexpr DWORD kPlaceholderRunWords = 2048;  // 4 KB: filled word by word, then copied on

// Detects the standard again and switches to it when it changed.
void RedetectStandard() {
  DriverState.OpenDetectPending = 0;
  INT16 previous = DriverState.Source.InputStandard;
  DriverState.Source.InputStandard = static_cast<INT16>(DecoderDetectStandard());
  if (DriverState.Source.InputStandard != previous) ApplyVideoStandard(DriverState.Source.InputStandard);
}

// True for a real frame, false for a placeholder; runs the detection when its time has come.
bool ChooseRealFrame() {
  if (DriverState.DetectInProgress == 0) return true;
  if (timeGetTime() > DriverState.OpenDetectTime + kDetectPeriodMs) {
    RedetectStandard();
    return true;
  }
  return DriverState.OpenDetectPending != 0 && DriverState.Source.AutoDetect == 1;
}

void CaptureRealFrame(VIDEOHDR& header) {
  DriverState.FadeLevel = 0;
  DWORD captureTime = header.dwTimeCaptured;
  EngineCaptureFrame(header.lpData, &captureTime);
  header.dwTimeCaptured = captureTime;
}

WORD PlaceholderPixel(DWORD level) { return static_cast<WORD>(level << kRedShift | level << kGreenShift | level); }

// Writes `words` little-endian copies of `pixel` from `buffer` on: the first run of them word by
// word, then that run copied on along the buffer (the library's copy stores as wide as the
// machine allows, and the run it reads stays in the cache), then the words left over.
void FillWords(BYTE* buffer, DWORD words, WORD pixel) {
  const DWORD runWords = words < kPlaceholderRunWords ? words : kPlaceholderRunWords;
  for (DWORD i = 0; i < runWords; ++i) {
    buffer[i * kPlaceholderPixelBytes] = static_cast<BYTE>(pixel & 0xFF);
    buffer[i * kPlaceholderPixelBytes + 1] = static_cast<BYTE>(pixel >> 8);
  }
  const std::size_t total = std::size_t{words} * kPlaceholderPixelBytes;
  const std::size_t run = std::size_t{runWords} * kPlaceholderPixelBytes;
  for (std::size_t at = run; at < total; at += run) std::memcpy(buffer + at, buffer, std::min(run, total - at));
}

// `buffer` is the host address of the whole image (its 64 KB tiles lie one after the other).
void DeliverPlaceholder(BYTE* buffer, DWORD sizeImage) {
  FillWords(buffer, sizeImage / kPlaceholderPixelBytes, PlaceholderPixel(DriverState.FadeLevel));
  DriverState.FadeLevel += 1;
  if (DriverState.FadeLevel > kMaxFadeLevel) DriverState.FadeLevel = kMaxFadeLevel;
}

}  // namespace

WORD CaptureSingleFrame(FARPTR header) {
  auto* hdr = FarPtrTo<VIDEOHDR>(header);
  if (hdr == nullptr) return DV_ERR_PARAM1;
  DWORD sizeImage = DriverState.CaptureFormat.biSizeImage;
  if (hdr->dwBufferLength < sizeImage) return DV_ERR_SIZEFIELD;
  BYTE* buffer = win16::ResolveHuge(hdr->lpData, sizeImage);
  if (buffer == nullptr) return DV_ERR_PARAM1;

  if (ChooseRealFrame()) {
    CaptureRealFrame(*hdr);
  } else {
    DeliverPlaceholder(buffer, sizeImage);
  }

  hdr->dwBytesUsed = sizeImage;
  hdr->dwFlags |= VHDR_KEYFRAME;
  hdr->dwTimeCaptured = timeGetTime();
  return DV_ERR_OK;
}
