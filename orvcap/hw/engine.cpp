/*
 * Sends the capture engine its commands and programs the capture unit's registers to match.
 * EngineSetWindow carries the geometry from the engine's reply into those registers and then runs
 * EngineSetFilters. Frame capture and stream start take their arguments from DriverState at the
 * moment of the call, so the rectangles, format and standard must be stored there first. Refused
 * commands answer 0 or kNoStreamTime, but register writes and EngineSetCaptureSize report no
 * failure.
 */
#include "hw/engine.h"

#include <span>

#include "state/driver_state.h"
#include "escape/registers.h"
#include "hw/capture_unit.h"
#include "hw/decoder.h"
#include "hw/escape.h"
#include "hw/standard_window.h"

namespace {

namespace engine = escape::engine;

namespace reg = escape::capture_unit::reg;
using escape::Place;

// The clip EngineSetWindow gives the window: none.
constexpr DWORD kClipFirstValue = 0, kClipLastValue = reg::kNoClip;

// The register set of EngineSetFilters, in the order it is written. The capture mode takes its
// value from BobVideo: the video port's RGB555 output, weave unless bob.
constexpr DWORD kCaptureModeBob = Place(reg::kModeOutput, reg::kModeOutputRgb555);
constexpr DWORD kCaptureModeWeave = kCaptureModeBob | Place(reg::kModeWeave, 1);
// RGB555 pixels, capture enabled.
constexpr DWORD kCaptureFormatValue =
    Place(reg::kFormatOutput, reg::kFormatOutputRgb555) | Place(reg::kCaptureEnable, 1);
constexpr DWORD kOverlayLastValue = 0xFFFF;
struct RegisterValue {
  DWORD Register;
  DWORD Value;
};
constexpr unsigned kFilterRegisterCount = 16;
// The zero beside kMode is a placeholder that EngineSetFilters replaces while it walks the table;
// the other values are written as they stand.
constexpr RegisterValue kFilterRegisters[kFilterRegisterCount] = {
    {reg::kFormat, kCaptureFormatValue},
    {reg::kMode, 0},
    {reg::kOverlay0, 0},
    {reg::kOverlay1, 0},
    {reg::kOverlay2, 0},
    {reg::kOverlay3, 0},
    {reg::kOverlay4, 0},
    {reg::kOverlay5, 0},
    {reg::kOverlay6, 0},
    {reg::kOverlay7, 0},
    {reg::kOverlay8, 0},
    {reg::kOverlay0, 0},
    {reg::kOverlay0, 0},
    {reg::kOverlay9, 0},
    {reg::kOverlay10, 0},
    {reg::kOverlay11, kOverlayLastValue},
};

// Command 4's fixed arguments.
constexpr DWORD kCaptureDestBits = 16, kCaptureSourceBits = 16, kCaptureBottomUp = 1;

// The packet fields are 32 bits wide, so a negative coordinate has to keep its sign: -1 goes out
// as 0xFFFFFFFF, not as 65535.
DWORD SignExtended(INT16 value) { return static_cast<DWORD>(static_cast<LONG>(value)); }

void PutRect(std::span<BYTE> packet, const escape::RectField& field, const RECT& rect) {
  escape::Put(packet, field.left, SignExtended(rect.left));
  escape::Put(packet, field.right, SignExtended(rect.right));
  escape::Put(packet, field.top, SignExtended(rect.top));
  escape::Put(packet, field.bottom, SignExtended(rect.bottom));
}

DWORD PalFlag() { return DriverState.Source.InputStandard == kStandardPal ? 1 : 0; }

}  // namespace

// Any standard other than kStandardPal gets the NTSC window. When the engine refuses the command,
// the function returns before the first register write, so the registers keep their earlier
// window.
WORD EngineSetWindow(INT16 standard) {
  const StandardWindow& window = standard == kStandardPal ? kPalWindow : kNtscWindow;
  EnginePacket packet;
  escape::Put(packet.in, engine::kWidth, window.Width);
  escape::Put(packet.in, engine::kHeight, window.Height);
  if (!escape::Succeeded(EngineCommand(engine::kSetWindow, packet))) return 0;
  // Size, pitch and base are taken from the engine's reply, not from the size asked for. The line
  // range comes from the window table: for PAL 26 to 301, which is 275 lines and equals the window
  // height.
  EngineWriteRegister(reg::kWindowWidth, escape::Get(packet.out, engine::kOutWidth));
  EngineWriteRegister(reg::kWindowHeight, escape::Get(packet.out, engine::kOutHeight));
  EngineWriteRegister(reg::kWindowPitch, escape::Get(packet.out, engine::kOutPitch));
  EngineWriteRegister(reg::kWindowBase, escape::Get(packet.out, engine::kOutBase));
  EngineWriteRegister(reg::kFirstLine, window.FirstLine);
  EngineWriteRegister(reg::kEndLine, window.EndLine);
  EngineWriteRegister(reg::kClipFirst, kClipFirstValue);
  EngineWriteRegister(reg::kClipLast, kClipLastValue);
  // This comes last because its register set carries the capture enable bit, which is thus written
  // after the new geometry is in place.
  EngineSetFilters();
  return 1;
}

WORD EngineSetFilters() {
  for (const RegisterValue& entry : kFilterRegisters) {
    DWORD value = entry.Value;
    // The mode is chosen at each call, so after a change of BobVideo another call is enough to
    // switch between bob and weave.
    if (entry.Register == reg::kMode) {
      value = DriverState.Format.BobVideo != 0 ? kCaptureModeBob : kCaptureModeWeave;
    }
    EngineWriteRegister(entry.Register, value);
  }
  return 1;
}

WORD EngineSetCaptureSize(DWORD width, DWORD height) {
  EnginePacket packet;
  escape::Put(packet.in, engine::kWidth, width);
  escape::Put(packet.in, engine::kHeight, height);
  // The result is dropped, so the caller gets 1 even when the engine refuses the size.
  EngineCommand(engine::kSetCaptureSize, packet);
  return 1;
}

WORD EngineCaptureFrame(FARPTR buffer, DWORD* captureTime) {
  EnginePacket packet;
  // The width comes from CaptureFormat and the rectangles from their own fields; nothing here
  // checks that they agree with each other or with the size of the buffer, so the caller must keep
  // them consistent.
  escape::Put(packet.in, engine::kDibWidth, static_cast<DWORD>(DriverState.CaptureFormat.biWidth));
  escape::Put(packet.in, engine::kBuffer, buffer);
  PutRect(packet.in, engine::kExternalIn, DriverState.ExtInDestRect);
  PutRect(packet.in, engine::kDestination, DriverState.CaptureDestRect);
  escape::Put(packet.in, engine::kDstBits, kCaptureDestBits);
  escape::Put(packet.in, engine::kSrcBits, kCaptureSourceBits);
  escape::Put(packet.in, engine::kBottomUp, kCaptureBottomUp);
  escape::Put(packet.in, engine::kFilter, SignExtended(DriverState.Format.FilterVideo));
  escape::Put(packet.in, engine::kBob, SignExtended(DriverState.Format.BobVideo));
  if (!escape::Succeeded(EngineCommand(engine::kCaptureFrame, packet))) return 0;
  // The time is optional: a caller that does not need it passes null.
  if (captureTime != nullptr) *captureTime = escape::Get(packet.out, engine::kOutTime);
  return 1;
}

WORD EngineEnable(WORD on) { return EngineSimpleCommand(on != 0 ? engine::kEnable : engine::kDisable); }

WORD EngineStreamInit() { return EngineSimpleCommand(engine::kStreamInit); }

WORD EngineStreamStart() {
  EnginePacket packet;
  // The standard is read once, at the start of the stream; a later change of InputStandard does
  // not reach the engine through this flag until the stream is started again.
  escape::Put(packet.in, engine::kPalFlag, PalFlag());
  return escape::Succeeded(EngineCommand(engine::kStreamStart, packet)) ? 1 : 0;
}

WORD EngineStreamStop() { return EngineSimpleCommand(engine::kStreamStop); }

DWORD EngineStreamTime() {
  EnginePacket packet;
  // Failure has a value of its own because 0 is passed on as an ordinary time.
  if (!escape::Succeeded(EngineCommand(engine::kStreamTime, packet))) return kNoStreamTime;
  return escape::Get(packet.out, engine::kOutTime);
}
