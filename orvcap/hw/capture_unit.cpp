/*
 * Obtains, starts and releases the capture unit through escape requests, keeping its handle and
 * ready flag in DriverState. Acquire comes first, then start, which also initialises the decoder;
 * release undoes both.
 */
#include "hw/capture_unit.h"

#include "driver/driver_state.h"
#include "hw/decoder.h"
#include "hw/escape.h"

namespace {

namespace unit = escape::capture_unit;

// The unit's control register and the value the driver gives it.
constexpr DWORD kRegUnitControl = 176;
constexpr DWORD kUnitControlValue = 3;  // video port and decoder input enabled

}  // namespace

WORD CaptureUnitAcquire() {
  if (DriverState.CaptureUnitHandle != 0) return 1;
  CaptureUnitPacket packet;
  INT16 result = CaptureUnitRequest(unit::kAcquire, 0, 0, 0, packet);
  if (!escape::Succeeded(result)) return 0;
  DWORD handle = escape::Get(packet.out, unit::kHandle);
  // A request that succeeds but yields handle 0 counts as a failure, because 0 means that no unit
  // is held.
  if (handle == 0) return 0;
  DriverState.CaptureUnitHandle = handle;
  return 1;
}

WORD CaptureUnitStart() {
  if (EngineSimpleCommand(escape::engine::kStartUnit) == 0) return 0;
  EngineWriteRegister(kRegUnitControl, kUnitControlValue);
  DecoderInit();
  DriverState.CaptureUnitReady = 1;
  return 1;
}

WORD CaptureUnitRelease() {
  // If the stop fails, the handle and the ready flag stay as they were, so a release can be tried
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
