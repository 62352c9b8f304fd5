// The escape channel to the display driver: sending the four packet kinds (their layouts, and the
// rule that a result above 0 is success, are in escape/packets.h) and the display-information query.
#pragma once

#include "escape/packets.h"
#include "win16/kernel/types.h"

// The packets of the escapes with an output buffer: input packet and output buffer, zero-filled
// when they are made.
struct DecoderPacket {
  BYTE in[escape::decoder::kPacketSize] = {};
  BYTE out[escape::decoder::kPacketSize] = {};
};
struct CaptureUnitPacket {
  BYTE in[escape::capture_unit::kPacketSize] = {};
  BYTE out[escape::capture_unit::kPacketSize] = {};
};
struct EnginePacket {
  BYTE in[escape::engine::kPacketSize] = {};
  BYTE out[escape::engine::kPacketSize] = {};
};

// Fills DisplayInfo through escape 10006; 1 when the result is above 0, else 0.
WORD QueryDisplayInfo();
// Decoder register write (escape 10004 operation 1); the result is not reported.
void DecoderWrite(BYTE reg, BYTE value);
// Sends `packet.in` (whose arguments the caller has set; the command is stored here) as escape
// 10040 and gives the Escape result. The caller zero-fills the packet before setting arguments;
// the output buffer is zeroed here before the send.
INT16 EngineCommand(DWORD command, EnginePacket& packet);
// Sends a command without arguments; 1 when it succeeded, else 0.
WORD EngineSimpleCommand(DWORD command);
// Zero-fills `packet`, builds a decoder transfer (escape 10004) in it, sends it and gives the
// Escape result; the caller reads the reply from `packet.out` only after a success.
INT16 DecoderTransfer(DWORD operation, WORD address, BYTE length, BYTE reg, BYTE value, DecoderPacket& packet);
// Zero-fills `packet`, builds a capture-unit request (escape 10010) in it, sends it and gives the
// Escape result.
INT16 CaptureUnitRequest(DWORD operation, DWORD reg, DWORD value, DWORD handle, CaptureUnitPacket& packet);
