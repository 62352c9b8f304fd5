// The registers behind the escapes: the video decoder's (read and written through escape 10004)
// and the capture unit's (written through escape 10010 operation 1), each by number, and the
// fields of their bits by name, with access to a field that leaves the register's other bits as
// they are. The decoder's names are the chip family's own.
#pragma once

#include <cstdint>

namespace escape {

// A field of a register's bits: its lowest bit and how many bits it takes.
struct Bits {
  unsigned shift;
  unsigned width;
};

// The register bits the field takes.
constexpr std::uint32_t MaskOf(Bits bits) { return ((std::uint32_t{1} << bits.width) - 1) << bits.shift; }

// The field's value in a register holding `value`.
constexpr std::uint32_t GetBits(std::uint32_t value, Bits bits) { return (value & MaskOf(bits)) >> bits.shift; }

// The field's value `field` where it lies in the register (bits past the field's width dropped).
constexpr std::uint32_t Place(Bits bits, std::uint32_t field) { return (field << bits.shift) & MaskOf(bits); }

// `value` with the field set to `field`, the register's other bits unchanged.
template <typename T>
constexpr T WithBits(T value, Bits bits, std::uint32_t field) {
  return static_cast<T>((value & ~MaskOf(bits)) | Place(bits, field));
}

// The video decoder's register file: 32 byte-wide registers.
namespace decoder::reg {
inline constexpr std::uint8_t kStatus = 0x00, kIform = 0x01, kTdec = 0x02, kCrop = 0x03, kVdelayLo = 0x04,
                              kVactiveLo = 0x05, kHdelayLo = 0x06, kHactiveLo = 0x07, kHscaleHi = 0x08,
                              kHscaleLo = 0x09, kBright = 0x0A, kControl = 0x0B, kContrastLo = 0x0C, kSatULo = 0x0D,
                              kSatVLo = 0x0E, kHue = 0x0F, kScLoop = 0x10, kWcUp = 0x11, kOform = 0x12,
                              kVscaleHi = 0x13, kVscaleLo = 0x14, kTest = 0x15, kVpole = 0x16, kIdCode = 0x17,
                              kAdelay = 0x18, kBdelay = 0x19, kAdc = 0x1A, kVtc = 0x1B, kCcStatus = 0x1C,
                              kCcData = 0x1D, kWcDn = 0x1E, kSreset = 0x1F;
inline constexpr int kCount = 0x20;

// STATUS: a signal is present (PRES), horizontal lock (HLOC), the field being decoded (FIELD),
// a 625-line signal (NUML), luma and chroma ADC overflow (LOF, COF).
inline constexpr Bits kPres{7, 1}, kHloc{6, 1}, kField{5, 1}, kNuml{4, 1}, kLof{1, 1}, kCof{0, 1};

// IFORM: the input multiplexer (MUXSEL), crystal select (XTSEL), the video format (FORMAT).
inline constexpr Bits kMuxsel{5, 2}, kXtsel{3, 2}, kFormat{0, 3};
inline constexpr std::uint32_t kMuxselComposite = 2, kMuxselSVideo = 3;
inline constexpr std::uint32_t kXtselAuto = 3;

// CROP: the upper two bits of VDELAY, VACTIVE, HDELAY and HACTIVE, each 10 bits with its _LO
// register.
inline constexpr Bits kVdelayMsb{6, 2}, kVactiveMsb{4, 2}, kHdelayMsb{2, 2}, kHactiveMsb{0, 2};

// CONTROL: luma notch filter off (LNOTCH), separate Y/C input (COMP), luma decimation filter off
// (LDEC), and the ninth bits of the contrast and the two saturations (CON_MSB, SAT_U_MSB,
// SAT_V_MSB), each 9 bits with its _LO register.
inline constexpr Bits kLnotch{7, 1}, kComp{6, 1}, kLdec{5, 1}, kConMsb{2, 1}, kSatUMsb{1, 1}, kSatVMsb{0, 1};
// The 9-bit gains that mean 100%.
inline constexpr int kContrastUnity = 0xD8, kSatUUnity = 0xFE, kSatVUnity = 0xB4;

// VSCALE_HI: interlaced (INT) and the upper five bits of the 13-bit vertical scale.
inline constexpr Bits kInt{5, 1}, kVscaleMsb{0, 5};

// OFORM: the full output range (RANGE).
inline constexpr Bits kRange{7, 1};

// ADC: the chroma ADC asleep (C_SLEEP).
inline constexpr Bits kCSleep{1, 1};
}  // namespace decoder::reg

// The capture unit's register file: 256 registers of 32 bits.
namespace capture_unit::reg {
inline constexpr std::uint32_t kCount = 256;

// Capture mode: the video port's output (9: on, RGB555) and weave, both fields interleaved
// (clear: bob, one field with its lines doubled).
inline constexpr std::uint32_t kMode = 144;
inline constexpr Bits kModeOutput{0, 4}, kModeWeave{9, 1};
inline constexpr std::uint32_t kModeOutputRgb555 = 9;

// The capture window: its width in pixels, height in lines, line pitch in bytes and base address
// in the capture memory, as engine command 3 placed it.
inline constexpr std::uint32_t kWindowWidth = 149, kWindowHeight = 150, kWindowPitch = 151, kWindowBase = 152;
// The first line and the end line of each field's vertical range, counted on the video port.
inline constexpr std::uint32_t kFirstLine = 153, kEndLine = 154;
// The horizontal clip: the first pixel and the last (kNoClip: none).
inline constexpr std::uint32_t kClipFirst = 155, kClipLast = 156;
inline constexpr std::uint32_t kNoClip = 0xFFFF;

// The colour key and overlay registers, which take no part in capture.
inline constexpr std::uint32_t kOverlay0 = 157, kOverlay1 = 159, kOverlay2 = 160, kOverlay3 = 161, kOverlay4 = 162,
                               kOverlay5 = 163, kOverlay6 = 164, kOverlay7 = 165, kOverlay8 = 166, kOverlay9 = 209,
                               kOverlay10 = 220, kOverlay11 = 221;

// Unit control: the video port enabled and the decoder's input enabled.
inline constexpr std::uint32_t kControl = 176;
inline constexpr Bits kPortEnable{0, 1}, kDecoderInputEnable{1, 1};

// Capture format: the format of the captured pixels (7: RGB555) and capture enabled.
inline constexpr std::uint32_t kFormat = 192;
inline constexpr Bits kFormatOutput{0, 3}, kCaptureEnable{8, 1};
inline constexpr std::uint32_t kFormatOutputRgb555 = 7;
}  // namespace capture_unit::reg

}  // namespace escape
