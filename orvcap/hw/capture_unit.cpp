/*
 * Holds the capture unit by a handle kept in DriverState and writes its registers through
 * capture-unit escapes. Acquire stores the handle, start brings up the unit, then its control
 * register, then the decoder, and release stops the unit before it gives the handle back.
 */
#include "hw/capture_unit.h"

#include "state/driver_state.h"
#include "escape/registers.h"
#include "hw/decoder.h"
#include "hw/escape.h"

namespace {

namespace unit = escape::capture_unit;

namespace reg = escape::capture_unit::reg;

// The unit control the driver gives the unit: video port and decoder input enabled.
constexpr DWORD kUnitControlValue = escape::Place(reg::kPortEnable, 1) | escape::Place(reg::kDecoderInputEnable, 1);

}  // namespace

WORD CaptureUnitAcquire() {
  if (DriverState.CaptureUnitHandle != 0) return 1;
  CaptureUnitPacket packet;
  INT16 result = CaptureUnitRequest(unit::kAcquire, 0, 0, 0, packet);
  if (!escape::Succeeded(result)) return 0;
  DWORD handle = escape::Get(packet.out, unit::kHandle);
  // A zero handle counts as a refusal even after a successful escape, because zero in
  // CaptureUnitHandle means that none is held.
  if (handle == 0) return 0;
  DriverState.CaptureUnitHandle = handle;
  return 1;
}

WORD CaptureUnitStart() {
  if (EngineSimpleCommand(escape::engine::kStartUnit) == 0) return 0;
  EngineWriteRegister(reg::kControl, kUnitControlValue);
  DecoderInit();
  DriverState.CaptureUnitReady = 1;
  return 1;
}

WORD CaptureUnitRelease() {
  // A failed stop leaves the handle and the ready flag as they were, so the release can be tried
  // again.
  if (EngineSimpleCommand(escape::engine::kStopUnit) == 0) return 0;
  CaptureUnitPacket packet;
  CaptureUnitRequest(unit::kRelease, 0, 0, DriverState.CaptureUnitHandle, packet);
  DriverState.CaptureUnitHandle = 0;
  DriverState.CaptureUnitReady = 0;
  return 1;
}

void EngineWriteRegister(DWORD reg, DWORD value) {
  CaptureUnitPacket packet;
  CaptureUnitRequest(unit::kWriteRegister, reg, value, 0, packet);
}
