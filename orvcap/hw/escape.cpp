/*
 * Packs requests into fixed-size byte packets and sends them to the display driver with Escape on
 * DriverState.ScreenDC, which must be set before the first call. The decoder and capture-unit
 * builders clear the whole packet themselves, while EngineCommand clears just the output half,
 * because the caller has already put its arguments in the input half.
 */
#include "hw/escape.h"

#include <cstring>

#include "state/driver_state.h"
#include "win16/gdi/gdi.h"

namespace {

// Escape is told the size of the input only, so each caller has to supply an output buffer large
// enough for the reply.
INT16 Send(INT16 code, unsigned size, const BYTE* in, BYTE* out) {
  return Escape(DriverState.ScreenDC, code, static_cast<INT16>(size), in, out);
}

}  // namespace

WORD QueryDisplayInfo() {
  namespace info = escape::display_info;
  BYTE in[info::kPacketSize] = {};
  escape::Put(in, info::kSize, info::kPacketSize);
  // The reply goes straight into DriverState.DisplayInfo, which is not cleared beforehand.
  INT16 result = Send(info::kCode, info::kPacketSize, in, DriverState.DisplayInfo);
  return escape::Succeeded(result) ? 1 : 0;
}

INT16 DecoderTransfer(DWORD operation, WORD address, BYTE length, BYTE reg, BYTE value, DecoderPacket& packet) {
  namespace decoder = escape::decoder;
  // Clearing first lets a caller reuse a packet without sending old arguments or reading an old
  // reply.
  packet = DecoderPacket{};
  escape::Put(packet.in, decoder::kOperation, operation);
  escape::Put(packet.in, decoder::kAddress, address);
  escape::Put(packet.in, decoder::kLength, length);
  escape::Put(packet.in, decoder::kRegister, reg);
  escape::Put(packet.in, decoder::kValue, value);
  return Send(decoder::kCode, decoder::kPacketSize, packet.in, packet.out);
}

void DecoderWrite(BYTE reg, BYTE value) {
  namespace decoder = escape::decoder;
  DecoderPacket packet;
  DecoderTransfer(decoder::kWrite, decoder::kDecoderAddress, decoder::kWriteLength, reg, value, packet);
}

INT16 CaptureUnitRequest(DWORD operation, DWORD reg, DWORD value, DWORD handle, CaptureUnitPacket& packet) {
  namespace unit = escape::capture_unit;
  packet = CaptureUnitPacket{};
  escape::Put(packet.in, unit::kSize, unit::kPacketSize);
  escape::Put(packet.in, unit::kOperation, operation);
  escape::Put(packet.in, unit::kRegister, reg);
  escape::Put(packet.in, unit::kValue, value);
  escape::Put(packet.in, unit::kHandle, handle);
  return Send(unit::kCode, unit::kPacketSize, packet.in, packet.out);
}

INT16 EngineCommand(DWORD command, EnginePacket& packet) {
  namespace engine = escape::engine;
  // A reply field that the driver leaves alone then reads as zero instead of as the previous
  // reply.
  std::memset(packet.out, 0, sizeof packet.out);
  escape::Put(packet.in, engine::kCommand, command);
  return Send(engine::kCode, engine::kPacketSize, packet.in, packet.out);
}

WORD EngineSimpleCommand(DWORD command) {
  EnginePacket packet;
  return escape::Succeeded(EngineCommand(command, packet)) ? 1 : 0;
}
