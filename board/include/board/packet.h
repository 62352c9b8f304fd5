// The escape packets as the board reads them: codes, sizes, operations and field offsets, and
// little-endian field access that never reaches past the packet.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace board {

// Fields are addressed by byte offset into a span, and the helpers at the end compare each access
// with the span's size before copying. A read that does not fit gives 0 and a write that does not
// fit is dropped, so a caller that must tell a short packet from a zero field has to check the
// size itself.
constexpr std::int16_t kEscapeDecoder = 10004, kEscapeDisplayInfo = 10006, kEscapeCaptureUnit = 10010,
                       kEscapeEngine = 10040;

constexpr std::size_t kDecoderPacketSize = 288, kDisplayInfoPacketSize = 100, kUnitPacketSize = 36,
                      kEnginePacketSize = 108;

namespace decoder_packet {
// kLength and kRegister are one byte apart, so a 16-bit read at 14 would take in both; kAddress
// has the two bytes GetU16 needs.
constexpr std::size_t kOperation = 8, kAddress = 12, kLength = 14, kRegister = 15, kValue = 16;
constexpr std::uint32_t kRead = 0, kWrite = 1, kProbe = 4;
constexpr std::uint16_t kDecoderAddress = 0x88;
}  // namespace decoder_packet

namespace unit_packet {
constexpr std::size_t kSize = 0, kOperation = 8, kRegister = 12, kValue = 16, kHandle = 20;
constexpr std::uint32_t kWriteRegister = 1, kAcquire = 2, kRelease = 3;
}  // namespace unit_packet

namespace engine_packet {
constexpr std::size_t kCommand = 8, kWidth = 12, kHeight = 16, kDibWidth = 20, kBuffer = 24, kExtLeft = 28,
                      kExtRight = 32, kExtTop = 36, kExtBottom = 40, kDstLeft = 44, kDstRight = 48,
                      kDstTop = 52, kDstBottom = 56, kDstBits = 60, kSrcBits = 64, kBottomUp = 68,
                      kPalFlag = 72, kFilter = 76, kBob = 80;
// The last field ends exactly at the packet's end (104 + 4 = 108), so PutU32 still writes it when
// the span holds kEnginePacketSize bytes.
constexpr std::size_t kOutBase = 88, kOutWidth = 92, kOutHeight = 96, kOutPitch = 100, kOutTime = 104;
constexpr std::uint32_t kStartUnit = 1, kStopUnit = 2, kSetWindow = 3, kCaptureFrame = 4, kStreamInit = 7,
                        kStreamStop = 8, kStreamStart = 9, kStreamTime = 10, kSetCaptureSize = 11,
                        kEnable = 12, kDisable = 13;
}  // namespace engine_packet

// memcpy allows an unaligned offset and keeps the host's byte order, which is the packet's on a
// little-endian host.
inline std::uint32_t GetU32(std::span<const std::uint8_t> p, std::size_t offset) {
  std::uint32_t v = 0;
  if (offset + 4 <= p.size()) std::memcpy(&v, p.data() + offset, 4);
  return v;
}
inline std::uint16_t GetU16(std::span<const std::uint8_t> p, std::size_t offset) {
  std::uint16_t v = 0;
  if (offset + 2 <= p.size()) std::memcpy(&v, p.data() + offset, 2);
  return v;
}
inline void PutU32(std::span<std::uint8_t> p, std::size_t offset, std::uint32_t v) {
  if (offset + 4 <= p.size()) std::memcpy(p.data() + offset, &v, 4);
}

}  // namespace board
