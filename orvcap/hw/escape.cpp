#include "hw/escape.h"

#include <cstring>

#include "driver/driver_state.h"
#include "win16/gdi.h"

static_assert(kDisplayInfoPacketSize == kDisplayInfoSize, "escape 10006 answers into DisplayInfo");

namespace {

INT16 Send(INT16 code, unsigned size, const BYTE* in, BYTE* out) {
  return Escape(DriverState.ScreenDC, code, static_cast<INT16>(size), in, out);
}

}  // namespace

void PutU32(BYTE* packet, unsigned offset, DWORD value) {
  packet[offset] = static_cast<BYTE>(value);
  packet[offset + 1] = static_cast<BYTE>(value >> 8);
  packet[offset + 2] = static_cast<BYTE>(value >> 16);
  packet[offset + 3] = static_cast<BYTE>(value >> 24);
}

DWORD GetU32(const BYTE* packet, unsigned offset) {
  return DWORD{packet[offset]} | DWORD{packet[offset + 1]} << 8 | DWORD{packet[offset + 2]} << 16 |
         DWORD{packet[offset + 3]} << 24;
}

WORD QueryDisplayInfo() {
  BYTE in[kDisplayInfoPacketSize] = {};
  PutU32(in, kDisplayInfoSizeOffset, kDisplayInfoPacketSize);
  INT16 result = Send(kEscapeDisplayInfo, kDisplayInfoPacketSize, in, DriverState.DisplayInfo);
  return EscapeSucceeded(result) ? 1 : 0;
}

INT16 DecoderTransfer(DWORD operation, WORD address, BYTE length, BYTE reg, BYTE value, DecoderPacket& packet) {
  packet = DecoderPacket{};
  PutU32(packet.in, kDecoderOperationOffset, operation);
  packet.in[kDecoderAddressOffset] = static_cast<BYTE>(address);
  packet.in[kDecoderAddressOffset + 1] = static_cast<BYTE>(address >> 8);
  packet.in[kDecoderLengthOffset] = length;
  packet.in[kDecoderRegisterOffset] = reg;
  packet.in[kDecoderValueOffset] = value;
  return Send(kEscapeDecoderI2C, kDecoderPacketSize, packet.in, packet.out);
}

void DecoderWrite(BYTE reg, BYTE value) {
  DecoderPacket packet;
  DecoderTransfer(kDecoderWrite, kDecoderAddress, kWriteLength, reg, value, packet);
}

INT16 CaptureUnitRequest(DWORD operation, DWORD reg, DWORD value, DWORD handle, CaptureUnitPacket& packet) {
  packet = CaptureUnitPacket{};
  PutU32(packet.in, kUnitSizeOffset, kCaptureUnitPacketSize);
  PutU32(packet.in, kUnitOperationOffset, operation);
  PutU32(packet.in, kUnitRegisterOffset, reg);
  PutU32(packet.in, kUnitValueOffset, value);
  PutU32(packet.in, kUnitHandleOffset, handle);
  return Send(kEscapeCaptureUnit, kCaptureUnitPacketSize, packet.in, packet.out);
}

void EngineWriteRegister(DWORD reg, DWORD value) {
  CaptureUnitPacket packet;
  CaptureUnitRequest(kUnitWriteRegister, reg, value, 0, packet);
}

INT16 EngineCommand(DWORD command, EnginePacket& packet) {
  std::memset(packet.out, 0, sizeof packet.out);
  PutU32(packet.in, kEngineCommandOffset, command);
  return Send(kEscapeEngineCommand, kEnginePacketSize, packet.in, packet.out);
}
