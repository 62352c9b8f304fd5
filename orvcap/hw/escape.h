// The escape channel to the display driver: the four packet kinds, the rule that a result above 0
// is success, and the display-information query.
#pragma once

#include "win16/types.h"

// Escape codes.
constexpr INT16 kEscapeDecoderI2C = 10004;
constexpr INT16 kEscapeDisplayInfo = 10006;
constexpr INT16 kEscapeCaptureUnit = 10010;
constexpr INT16 kEscapeEngineCommand = 10040;

// Packet sizes.
constexpr unsigned kDecoderPacketSize = 288;
constexpr unsigned kDisplayInfoPacketSize = 100;
constexpr unsigned kCaptureUnitPacketSize = 36;
constexpr unsigned kEnginePacketSize = 108;

// Escape 10004: operations, the decoder's address, the data lengths, and the field offsets.
// Byte 15 is also the one output: the register read, or the presence of the decoder.
constexpr DWORD kDecoderRead = 0, kDecoderWrite = 1, kDecoderProbe = 4;
constexpr WORD kDecoderAddress = 0x88;
constexpr WORD kProbeAddress = 0;
constexpr BYTE kReadLength = 1, kWriteLength = 2, kProbeLength = 0;
constexpr unsigned kDecoderOperationOffset = 8, kDecoderAddressOffset = 12, kDecoderLengthOffset = 14,
                   kDecoderRegisterOffset = 15, kDecoderValueOffset = 16;
constexpr unsigned kDecoderReplyOffset = 15;

// Escape 10006: the block size field.
constexpr unsigned kDisplayInfoSizeOffset = 0;

// Escape 10010: operations and field offsets.
constexpr DWORD kUnitWriteRegister = 1, kUnitAcquire = 2, kUnitRelease = 3;
constexpr unsigned kUnitSizeOffset = 0, kUnitOperationOffset = 8, kUnitRegisterOffset = 12,
                   kUnitValueOffset = 16, kUnitHandleOffset = 20;

// Escape 10040: the command field, the engine commands, and the output fields.
constexpr unsigned kEngineCommandOffset = 8;
constexpr DWORD kCmdStartUnit = 1, kCmdStopUnit = 2, kCmdSetWindow = 3, kCmdCaptureFrame = 4,
                kCmdStreamInit = 7, kCmdStreamStop = 8, kCmdStreamStart = 9, kCmdStreamTime = 10,
                kCmdSetCaptureSize = 11, kCmdEnable = 12, kCmdDisable = 13;
constexpr unsigned kEngineOut88 = 88, kEngineOut92 = 92, kEngineOut96 = 96, kEngineOut100 = 100,
                   kEngineOutTime = 104;
// Argument offsets of the commands.
constexpr unsigned kArgWidth = 12, kArgHeight = 16;  // commands 3 and 11
constexpr unsigned kArgCaptureWidth = 20, kArgBuffer = 24, kArgExtInLeft = 28, kArgExtInRight = 32,
                   kArgExtInTop = 36, kArgExtInBottom = 40, kArgDestLeft = 44, kArgDestRight = 48,
                   kArgDestTop = 52, kArgDestBottom = 56, kArg60 = 60, kArg64 = 64, kArg68 = 68,
                   kArgPalFlag = 72, kArgFilter = 76, kArgBob = 80;  // command 4 (72 also command 9)

// The packets of the escapes with an output buffer: input packet and output buffer, zero-filled
// when they are made.
struct DecoderPacket {
  BYTE in[kDecoderPacketSize] = {};
  BYTE out[kDecoderPacketSize] = {};
};
struct CaptureUnitPacket {
  BYTE in[kCaptureUnitPacketSize] = {};
  BYTE out[kCaptureUnitPacketSize] = {};
};
struct EnginePacket {
  BYTE in[kEnginePacketSize] = {};
  BYTE out[kEnginePacketSize] = {};
};

// Fills DisplayInfo through escape 10006; 1 when the result is above 0, else 0.
WORD QueryDisplayInfo();
// Decoder register write (escape 10004 operation 1); the result is not reported.
void DecoderWrite(BYTE reg, BYTE value);
// Capture-unit register write (escape 10010 operation 1); the result is not reported.
void EngineWriteRegister(DWORD reg, DWORD value);
// Sends `packet.in` (whose arguments the caller has set; the command is stored here) as escape
// 10040 and gives the Escape result. The caller zero-fills the packet before setting arguments;
// the output buffer is zeroed here before the send.
INT16 EngineCommand(DWORD command, EnginePacket& packet);
// Zero-fills `packet`, builds a decoder transfer (escape 10004) in it, sends it and gives the
// Escape result; the caller reads the reply from `packet.out` only after a success.
INT16 DecoderTransfer(DWORD operation, WORD address, BYTE length, BYTE reg, BYTE value, DecoderPacket& packet);
// Zero-fills `packet`, builds a capture-unit request (escape 10010) in it, sends it and gives the
// Escape result.
INT16 CaptureUnitRequest(DWORD operation, DWORD reg, DWORD value, DWORD handle, CaptureUnitPacket& packet);
// Whether an Escape result reports success.
constexpr bool EscapeSucceeded(INT16 result) { return result > 0; }

// Little-endian field access in packets.
void PutU32(BYTE* packet, unsigned offset, DWORD value);
DWORD GetU32(const BYTE* packet, unsigned offset);
