#include "hw/engine.h"

#include "driver/driver_state.h"
#include "hw/decoder.h"
#include "hw/escape.h"
#include "hw/standard_window.h"

namespace {

// Capture-unit registers and the values the driver gives them.
constexpr DWORD kRegUnitControl = 176;
constexpr DWORD kUnitControlValue = 3;  // video port and decoder input enabled

constexpr DWORD kRegWindowWidth = 149, kRegWindowHeight = 150, kRegWindowPitch = 151, kRegWindowBase = 152;
constexpr DWORD kRegFirstLine = 153, kRegEndLine = 154;
constexpr DWORD kRegClipFirst = 155, kRegClipLast = 156;
constexpr DWORD kClipFirstValue = 0, kClipLastValue = 0xFFFF;

// The register set of EngineSetFilters, in the order it is written. Register 144 takes its value
// from BobVideo.
constexpr DWORD kRegCaptureMode = 144;
constexpr DWORD kCaptureModeBob = 9, kCaptureModeWeave = 0x209;
struct RegisterValue {
  DWORD Register;
  DWORD Value;
};
constexpr unsigned kFilterRegisterCount = 16;
constexpr RegisterValue kFilterRegisters[kFilterRegisterCount] = {
    {192, 0x107}, {kRegCaptureMode, 0}, {157, 0}, {159, 0}, {160, 0}, {161, 0},
    {162, 0},     {163, 0},             {164, 0}, {165, 0}, {166, 0}, {157, 0},
    {157, 0},     {209, 0},             {220, 0}, {221, 0xFFFF},
};

// Command 4's fixed arguments.
constexpr DWORD kCaptureDestBits = 16, kCaptureSourceBits = 16, kCaptureBottomUp = 1;

DWORD SignExtended(INT16 value) { return static_cast<DWORD>(static_cast<LONG>(value)); }

// A rectangle as command 4 carries it: left, right, top, bottom.
void PutRangeRect(BYTE* packet, unsigned left, unsigned right, unsigned top, unsigned bottom, const RECT& rect) {
  PutU32(packet, left, SignExtended(rect.left));
  PutU32(packet, right, SignExtended(rect.right));
  PutU32(packet, top, SignExtended(rect.top));
  PutU32(packet, bottom, SignExtended(rect.bottom));
}

DWORD PalFlag() { return DriverState.Source.InputStandard == kStandardPal ? 1 : 0; }

// Sends a command without arguments; 1 when it succeeded, else 0.
WORD SimpleCommand(DWORD command) {
  EnginePacket packet;
  return EscapeSucceeded(EngineCommand(command, packet)) ? 1 : 0;
}

}  // namespace

WORD CaptureUnitAcquire() {
  if (DriverState.CaptureUnitHandle != 0) return 1;
  CaptureUnitPacket packet;
  INT16 result = CaptureUnitRequest(kUnitAcquire, 0, 0, 0, packet);
  if (!EscapeSucceeded(result)) return 0;
  DWORD handle = GetU32(packet.out, kUnitHandleOffset);
  if (handle == 0) return 0;
  DriverState.CaptureUnitHandle = handle;
  return 1;
}

WORD CaptureUnitStart() {
  if (SimpleCommand(kCmdStartUnit) == 0) return 0;
  EngineWriteRegister(kRegUnitControl, kUnitControlValue);
  DecoderInit();
  DriverState.CaptureUnitReady = 1;
  return 1;
}

WORD CaptureUnitRelease() {
  if (SimpleCommand(kCmdStopUnit) == 0) return 0;
  CaptureUnitPacket packet;
  CaptureUnitRequest(kUnitRelease, 0, 0, DriverState.CaptureUnitHandle, packet);
  DriverState.CaptureUnitHandle = 0;
  DriverState.CaptureUnitReady = 0;
  return 1;
}

WORD EngineSetWindow(INT16 standard) {
  const StandardWindow& window = standard == kStandardPal ? kPalWindow : kNtscWindow;
  EnginePacket packet;
  PutU32(packet.in, kArgWidth, window.Width);
  PutU32(packet.in, kArgHeight, window.Height);
  if (!EscapeSucceeded(EngineCommand(kCmdSetWindow, packet))) return 0;
  EngineWriteRegister(kRegWindowWidth, GetU32(packet.out, kEngineOut92));
  EngineWriteRegister(kRegWindowHeight, GetU32(packet.out, kEngineOut96));
  EngineWriteRegister(kRegWindowPitch, GetU32(packet.out, kEngineOut100));
  EngineWriteRegister(kRegWindowBase, GetU32(packet.out, kEngineOut88));
  EngineWriteRegister(kRegFirstLine, window.FirstLine);
  EngineWriteRegister(kRegEndLine, window.EndLine);
  EngineWriteRegister(kRegClipFirst, kClipFirstValue);
  EngineWriteRegister(kRegClipLast, kClipLastValue);
  EngineSetFilters();
  return 1;
}

WORD EngineSetFilters() {
  for (const RegisterValue& entry : kFilterRegisters) {
    DWORD value = entry.Value;
    if (entry.Register == kRegCaptureMode) {
      value = DriverState.Format.BobVideo != 0 ? kCaptureModeBob : kCaptureModeWeave;
    }
    EngineWriteRegister(entry.Register, value);
  }
  return 1;
}

WORD EngineSetCaptureSize(DWORD width, DWORD height) {
  EnginePacket packet;
  PutU32(packet.in, kArgWidth, width);
  PutU32(packet.in, kArgHeight, height);
  EngineCommand(kCmdSetCaptureSize, packet);
  return 1;
}

WORD EngineCaptureFrame(FARPTR buffer, DWORD* captureTime) {
  EnginePacket packet;
  PutU32(packet.in, kArgCaptureWidth, static_cast<DWORD>(DriverState.CaptureFormat.biWidth));
  PutU32(packet.in, kArgBuffer, buffer);
  PutRangeRect(packet.in, kArgExtInLeft, kArgExtInRight, kArgExtInTop, kArgExtInBottom, DriverState.ExtInDestRect);
  PutRangeRect(packet.in, kArgDestLeft, kArgDestRight, kArgDestTop, kArgDestBottom, DriverState.CaptureDestRect);
  PutU32(packet.in, kArg60, kCaptureDestBits);
  PutU32(packet.in, kArg64, kCaptureSourceBits);
  PutU32(packet.in, kArg68, kCaptureBottomUp);
  PutU32(packet.in, kArgFilter, SignExtended(DriverState.Format.FilterVideo));
  PutU32(packet.in, kArgBob, SignExtended(DriverState.Format.BobVideo));
  if (!EscapeSucceeded(EngineCommand(kCmdCaptureFrame, packet))) return 0;
  if (captureTime != nullptr) *captureTime = GetU32(packet.out, kEngineOutTime);
  return 1;
}

WORD EngineEnable(WORD on) { return SimpleCommand(on != 0 ? kCmdEnable : kCmdDisable); }

WORD EngineStreamInit() { return SimpleCommand(kCmdStreamInit); }

WORD EngineStreamStart() {
  EnginePacket packet;
  PutU32(packet.in, kArgPalFlag, PalFlag());
  return EscapeSucceeded(EngineCommand(kCmdStreamStart, packet)) ? 1 : 0;
}

WORD EngineStreamStop() { return SimpleCommand(kCmdStreamStop); }

DWORD EngineStreamTime() {
  EnginePacket packet;
  if (!EscapeSucceeded(EngineCommand(kCmdStreamTime, packet))) return kNoStreamTime;
  return GetU32(packet.out, kEngineOutTime);
}
