// The private escapes between the capture driver and the display driver: each packet's code, size,
// operations or commands and named fields, and little-endian access to a field that never reaches
// past the end of the packet. The output buffer of an escape is as long as its input packet, and
// its output fields lie in that buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

namespace escape {

// A field of a packet: where it lies, and the unsigned integer its bytes hold, little-endian.
template <typename T>
struct Field {
  static_assert(std::is_unsigned_v<T>);
  std::size_t offset;
};
using U8Field = Field<std::uint8_t>;
using U16Field = Field<std::uint16_t>;
using U32Field = Field<std::uint32_t>;

// A rectangle carried as left, right, top, bottom, each a signed 32-bit field.
struct RectField {
  U32Field left, right, top, bottom;
};
constexpr RectField RectAt(std::size_t offset) { return {{offset}, {offset + 4}, {offset + 8}, {offset + 12}}; }

// A zero-terminated text of at most `size` bytes.
struct TextField {
  std::size_t offset;
  std::size_t size;
};

template <typename T>
constexpr bool Fits(std::span<const std::uint8_t> packet, Field<T> field) {
  return packet.size() >= sizeof(T) && field.offset <= packet.size() - sizeof(T);
}

// The field's value; 0 when the field lies past the end of the packet.
template <typename T>
constexpr T Get(std::span<const std::uint8_t> packet, Field<T> field) {
  if (!Fits(packet, field)) return 0;
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value | T{packet[field.offset + i]} << (8 * i));
  return value;
}

// A 32-bit field read as the signed number it carries.
constexpr std::int32_t GetSigned(std::span<const std::uint8_t> packet, U32Field field) {
  return static_cast<std::int32_t>(Get(packet, field));
}

// Stores `value` in the field; nothing when the field lies past the end of the packet.
template <typename T>
constexpr void Put(std::span<std::uint8_t> packet, Field<T> field, std::type_identity_t<T> value) {
  if (!Fits(packet, field)) return;
  for (std::size_t i = 0; i < sizeof(T); ++i) packet[field.offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The text up to its terminating zero or the end of its field, whichever comes first; empty when
// the field lies past the end of the packet.
constexpr std::string_view GetText(std::span<const std::uint8_t> packet, TextField field) {
  if (field.offset > packet.size() || field.size > packet.size() - field.offset) return {};
  std::size_t length = 0;
  while (length < field.size && packet[field.offset + length] != 0) ++length;
  return {reinterpret_cast<const char*>(packet.data() + field.offset), length};
}

// Whether an escape's result reports success.
constexpr bool Succeeded(std::int16_t result) { return result > 0; }

// Escape 10004: one transfer with the video decoder on the board's I2C bus. The reply byte of the
// output is the register read, or whether a decoder is present.
namespace decoder {
inline constexpr std::int16_t kCode = 10004;
inline constexpr std::size_t kPacketSize = 288;
inline constexpr std::uint32_t kRead = 0, kWrite = 1, kProbe = 4;
inline constexpr std::uint16_t kDecoderAddress = 0x88, kProbeAddress = 0;
inline constexpr std::uint8_t kReadLength = 1, kWriteLength = 2, kProbeLength = 0;
inline constexpr U32Field kOperation{8};
inline constexpr U16Field kAddress{12};
inline constexpr U8Field kLength{14}, kRegister{15}, kValue{16};
inline constexpr U8Field kReply{15};
}  // namespace decoder

// Escape 10006: the display driver's information block, answered into the output buffer. The
// input carries the block's size; the block names the registry key of the board's settings.
namespace display_info {
inline constexpr std::int16_t kCode = 10006;
inline constexpr std::size_t kPacketSize = 100;
inline constexpr U32Field kSize{0};
inline constexpr TextField kVendorKey{64, 36};
}  // namespace display_info

// Escape 10010: the capture unit: its grant by handle, and writes of its registers.
namespace capture_unit {
inline constexpr std::int16_t kCode = 10010;
inline constexpr std::size_t kPacketSize = 36;
inline constexpr std::uint32_t kWriteRegister = 1, kAcquire = 2, kRelease = 3;
inline constexpr U32Field kSize{0}, kOperation{8}, kRegister{12}, kValue{16};
// The handle a release gives back; in the output of an acquire, the handle granted (0: none).
inline constexpr U32Field kHandle{20};
}  // namespace capture_unit

// Escape 10040: a command of the capture engine, with its arguments and outputs.
namespace engine {
inline constexpr std::int16_t kCode = 10040;
inline constexpr std::size_t kPacketSize = 108;
inline constexpr std::uint32_t kStartUnit = 1, kStopUnit = 2, kSetWindow = 3, kCaptureFrame = 4, kStreamInit = 7,
                               kStreamStop = 8, kStreamStart = 9, kStreamTime = 10, kSetCaptureSize = 11, kEnable = 12,
                               kDisable = 13;
inline constexpr U32Field kCommand{8};
// Commands 3 (the capture window's size) and 11 (the capture size).
inline constexpr U32Field kWidth{12}, kHeight{16};
// Command 4: the client's DIB (its width signed, a far pointer to its bits), the part of the
// capture window taken (external-in) and where it lands in the DIB (destination), both signed.
inline constexpr U32Field kDibWidth{20}, kBuffer{24};
inline constexpr RectField kExternalIn = RectAt(28), kDestination = RectAt(44);
inline constexpr U32Field kDstBits{60}, kSrcBits{64}, kBottomUp{68};
// Commands 4 and 9: 1 for a PAL source.
inline constexpr U32Field kPalFlag{72};
// Command 4, signed.
inline constexpr U32Field kFilter{76}, kBob{80};
// Outputs: the capture window command 3 placed; the time of command 4's frame or of the stream
// (command 10), in milliseconds.
inline constexpr U32Field kOutBase{88}, kOutWidth{92}, kOutHeight{96}, kOutPitch{100};
inline constexpr U32Field kOutTime{104};
}  // namespace engine

}  // namespace escape
