/*
 * Prepares the hardware and the initial formats for a first open. The screen DC, the decoder probe
 * and the display query must succeed before the settings are loaded; the external-in size, the
 * capture format and the source format are then derived from those settings.
 */
#include "driver/bring_up.h"

#include "capture/formats.h"
#include "hw/ext_in_rect.h"
#include "state/driver_state.h"
#include "hw/decoder.h"
#include "hw/escape.h"
#include "hw/standard_window.h"
#include "settings/settings.h"
#include "win16/gdi/gdi.h"

namespace {

constexpr HWND kScreen = 0;
constexpr WORD kBitCount = 16;
constexpr WORD kPlanes = 1;

// A 16-bit uncompressed format of the given size.
BITMAPINFOHEADER Format16(LONG width, LONG height) {
  BITMAPINFOHEADER f{};
  f.biSize = kFormatHeaderSize;
  f.biWidth = width;
  f.biHeight = height;
  f.biPlanes = kPlanes;
  f.biBitCount = kBitCount;
  f.biCompression = BI_RGB;
  // Multiplied as DWORD, since 640 bytes a line times 240 lines is 153600, more than 16 bits hold.
  f.biSizeImage = DWORD{LineSize(width, kBitCount)} * static_cast<DWORD>(height);
  return f;
}

// Clears the handle as well as releasing it, so the next attempt does not release it twice.
WORD FailBringUp() {
  ReleaseDC(kScreen, DriverState.ScreenDC);
  DriverState.ScreenDC = 0;
  return 0;
}

}  // namespace

WORD BringUpHardware() {
  // CloseChannel clears HardwareReady but keeps this DC, so a later bring-up can find the old one
  // here.
  if (DriverState.ScreenDC != 0) {
    ReleaseDC(kScreen, DriverState.ScreenDC);
    DriverState.ScreenDC = 0;
  }
  DriverState.ScreenDC = GetDC(kScreen);
  if (DriverState.ScreenDC == 0) return 0;

  if (!DecoderProbe()) return FailBringUp();
  if (!QueryDisplayInfo()) return FailBringUp();
  LoadSettings();

  // The loaded standard decides the size; anything other than NTSC gets the PAL window.
  if (DriverState.Source.InputStandard == kStandardNtsc) {
    DriverState.ExtInWidth = kNtscWindow.Width;
    DriverState.ExtInHeight = kNtscWindow.Height;
  } else {
    DriverState.ExtInWidth = kPalWindow.Width;
    DriverState.ExtInHeight = kPalWindow.Height;
  }
  RECT extIn{0, 0, static_cast<INT16>(DriverState.ExtInWidth), static_cast<INT16>(DriverState.ExtInHeight)};
  SetExtInDestRect(&extIn);

  DriverState.FadeLevel = 0;

  const CaptureMode& mode = CaptureModeTable[DriverState.Format.ModeIndex];
  DriverState.CaptureFormat = Format16(static_cast<LONG>(mode.Width), static_cast<LONG>(mode.Height));
  SetCaptureFormat(&DriverState.CaptureFormat, kFormatHeaderSize);

  DriverState.SourceFormat = Format16(DriverState.ExtInWidth, DriverState.ExtInHeight);
  SetSourceFormat(&DriverState.SourceFormat, kFormatHeaderSize);
  return 1;
}
