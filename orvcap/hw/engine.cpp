/*
 * Fills engine packets from the standard's window table, the caller's arguments and DriverState,
 * and sends them through EngineCommand. Setting the window is the widest path: the size, pitch and
 * base in the engine's reply are written on to registers, then the line and clip limits, and last
 * the filter set. Frame capture, the filter set and stream start read DriverState at the moment of
 * the call, so its rectangles, format switches and standard have to be up to date by then.
 */
#include "hw/engine.h"

#include <span>

#include "driver/driver_state.h"
#include "hw/capture_unit.h"
#include "hw/decoder.h"
#include "hw/escape.h"
#include "hw/standard_window.h"

namespace {

namespace engine = escape::engine;

// Capture-unit registers of the window and the values the driver gives them.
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
// The 0 beside kRegCaptureMode is not written: EngineSetFilters puts the bob or weave value in its
// place. The other entries go out as they stand, repeats included, so register 157 is written
// three times in a run of 16 writes.
constexpr RegisterValue kFilterRegisters[kFilterRegisterCount] = {
    {192, 0x107}, {kRegCaptureMode, 0},
    {157, 0},     {159, 0},
    {160, 0},     {161, 0},
    {162, 0},     {163, 0},
    {164, 0},     {165, 0},
    {166, 0},     {157, 0},
    {157, 0},     {209, 0},
    {220, 0},     {221, 0xFFFF},
};

// Command 4's fixed arguments.
constexpr DWORD kCaptureDestBits = 16, kCaptureSourceBits = 16, kCaptureBottomUp = 1;

// Widens by sign, so a rectangle edge of -8 is stored as 0xFFFFFFF8 and still reads as -8 from a
// 32-bit field.
DWORD SignExtended(INT16 value) { return static_cast<DWORD>(static_cast<LONG>(value)); }

void PutRect(std::span<BYTE> packet, const escape::RectField& field, const RECT& rect) {
  escape::Put(packet, field.left, SignExtended(rect.left));
  escape::Put(packet, field.right, SignExtended(rect.right));
  escape::Put(packet, field.top, SignExtended(rect.top));
  escape::Put(packet, field.bottom, SignExtended(rect.bottom));
}

// Reads the stored standard, not an argument; a value other than kStandardPal gives 0, whether or
// not it is kStandardNtsc.
DWORD PalFlag() { return DriverState.Source.InputStandard == kStandardPal ? 1 : 0; }

}  // namespace

// A standard other than kStandardPal takes the NTSC window. On failure no register is written, and
// ApplyVideoStandard returns before its EngineEnable(1), leaving the engine as its EngineEnable(0)
// left it.
WORD EngineSetWindow(INT16 standard) {
  const StandardWindow& window = standard == kStandardPal ? kPalWindow : kNtscWindow;
  EnginePacket packet;
  escape::Put(packet.in, engine::kWidth, window.Width);
  escape::Put(packet.in, engine::kHeight, window.Height);
  if (!escape::Succeeded(EngineCommand(engine::kSetWindow, packet))) return 0;
  // These four values come from the engine's reply, not from the request, so the writes can only
  // follow a successful command.
  EngineWriteRegister(kRegWindowWidth, escape::Get(packet.out, engine::kOutWidth));
  EngineWriteRegister(kRegWindowHeight, escape::Get(packet.out, engine::kOutHeight));
  EngineWriteRegister(kRegWindowPitch, escape::Get(packet.out, engine::kOutPitch));
  EngineWriteRegister(kRegWindowBase, escape::Get(packet.out, engine::kOutBase));
  // For PAL the two lines are 26 and 301; their difference, 275, is the window's Height, as the
  // static_asserts beside the tables demand.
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
      // BobVideo is looked up on each call, so a changed switch reaches the register the next time
      // the set is written. Any non-zero value selects bob.
      value = DriverState.Format.BobVideo != 0 ? kCaptureModeBob : kCaptureModeWeave;
    }
    EngineWriteRegister(entry.Register, value);
  }
  return 1;
}

// Answers 1 whatever the Escape result was, so the return value does not tell whether the engine
// took the size.
WORD EngineSetCaptureSize(DWORD width, DWORD height) {
  EnginePacket packet;
  escape::Put(packet.in, engine::kWidth, width);
  escape::Put(packet.in, engine::kHeight, height);
  EngineCommand(engine::kSetCaptureSize, packet);
  return 1;
}

WORD EngineCaptureFrame(FARPTR buffer, DWORD* captureTime) {
  EnginePacket packet;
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
  // The time is read only past the success test above; a caller that does not need it passes a
  // null pointer.
  if (captureTime != nullptr) *captureTime = escape::Get(packet.out, engine::kOutTime);
  return 1;
}

WORD EngineEnable(WORD on) { return EngineSimpleCommand(on != 0 ? engine::kEnable : engine::kDisable); }

WORD EngineStreamInit() { return EngineSimpleCommand(engine::kStreamInit); }

// The PAL flag is taken from InputStandard here, so the standard has to be stored before the
// stream is started.
WORD EngineStreamStart() {
  EnginePacket packet;
  escape::Put(packet.in, engine::kPalFlag, PalFlag());
  return escape::Succeeded(EngineCommand(engine::kStreamStart, packet)) ? 1 : 0;
}

WORD EngineStreamStop() { return EngineSimpleCommand(engine::kStreamStop); }

DWORD EngineStreamTime() {
  EnginePacket packet;
  // Callers must compare with kNoStreamTime to notice a failure; a test for zero would take
  // 0xFFFFFFFF for a time.
  if (!escape::Succeeded(EngineCommand(engine::kStreamTime, packet))) return kNoStreamTime;
  return escape::Get(packet.out, engine::kOutTime);
}
