// The video decoder on the board's I2C bus at address 0x88 (a Bt829-family chip): its register
// file with the power-on values, the status it reports for the signal on the selected input, and
// the processing parameters and geometry its registers define.
#pragma once

#include <array>
#include <cstdint>

#include "board/video_standard.h"

namespace board {

namespace reg {
constexpr std::uint8_t kStatus = 0x00, kIform = 0x01, kTdec = 0x02, kCrop = 0x03, kVdelayLo = 0x04, kVactiveLo = 0x05,
                       kHdelayLo = 0x06, kHactiveLo = 0x07, kHscaleHi = 0x08, kHscaleLo = 0x09, kBright = 0x0A,
                       kControl = 0x0B, kContrastLo = 0x0C, kSatULo = 0x0D, kSatVLo = 0x0E, kHue = 0x0F, kScLoop = 0x10,
                       kWcUp = 0x11, kOform = 0x12, kVscaleHi = 0x13, kVscaleLo = 0x14, kTest = 0x15, kVpole = 0x16,
                       kIdCode = 0x17, kAdelay = 0x18, kBdelay = 0x19, kAdc = 0x1A, kVtc = 0x1B, kCcStatus = 0x1C,
                       kCcData = 0x1D, kWcDn = 0x1E, kSreset = 0x1F;
constexpr int kCount = 0x20;
}  // namespace reg

// STATUS bits.
constexpr std::uint8_t kStatusPres = 0x80, kStatusHloc = 0x40, kStatusField = 0x20, kStatusNuml = 0x10;
// IFORM: input multiplexer in bits 6-5.
constexpr int kMuxComposite = 2, kMuxSVideo = 3;
constexpr int kMuxShift = 5, kMuxMask = 3;
// The input multiplexer an IFORM value selects.
constexpr int MuxOf(std::uint8_t iform) { return (iform >> kMuxShift) & kMuxMask; }
// CONTROL bits.
constexpr std::uint8_t kControlComp = 0x40, kControlConMsb = 0x04, kControlSatUMsb = 0x02, kControlSatVMsb = 0x01;
// ADC: the chroma ADC sleeps while bit 1 is set.
constexpr std::uint8_t kAdcChromaSleep = 0x02;
// OFORM: bit 7 selects the full output range.
constexpr std::uint8_t kOformRange = 0x80;
// The gains that mean 100%.
constexpr int kContrastUnity = 0xD8, kSatUUnity = 0xFE, kSatVUnity = 0xB4;

// What the decoder sees on the selected input.
struct Signal {
  bool present = false;
  bool lines625 = false;
  bool svideo = false;  // a separate Y/C signal
};

// The picture processing the registers ask for.
struct PictureControls {
  int contrast = kContrastUnity;  // 9 bits
  int satU = kSatUUnity;          // 9 bits
  int satV = kSatVUnity;          // 9 bits
  int bright = 0;                 // -128 .. 127
  bool fullRange = false;         // OFORM RANGE
};

// The active window and scaling the registers ask for.
struct DecoderGeometry {
  int vdelay = 0, vactive = 0, hdelay = 0, hactive = 0;  // 10 bits each
  int hscale = 0;                                        // 16 bits
  int vscale = 0;                                        // 13 bits
  bool interlaced = false;                               // VSCALE_HI INT
  // Output lines of one field, and the input field line (counted from vertical sync) that
  // output line `d` comes from.
  int OutputLinesPerField() const;
  int InputLineOf(int d) const;
  // The native-sample position (times 4096) at which output pixel `x` is sampled.
  std::int64_t SamplePosition4096(int x) const;
  // The line count the window is made for: 625 when the active window does not fit a 525-line
  // field, else 525.
  bool Expects625() const;
};

class Decoder {
 public:
  Decoder() { Reset(); }
  // Power-on values; also what any write to SRESET does.
  void Reset();
  // Register access as the I2C bus carries it. False for a register the chip does not have.
  bool Write(std::uint8_t reg, std::uint8_t value);
  bool Read(std::uint8_t reg, const Signal& signal, int currentField, std::uint8_t& value) const;
  std::uint8_t Register(std::uint8_t reg) const { return regs_[reg & (reg::kCount - 1)]; }

  std::uint8_t Status(const Signal& signal, int currentField) const;
  bool Locked(const Signal& signal) const;
  // Colour is decoded only when locked and the chroma path suits the signal: Y/C mode with the
  // chroma ADC awake for S-Video, composite mode for a composite signal.
  bool ColourLocked(const Signal& signal) const;
  int Mux() const { return MuxOf(regs_[reg::kIform]); }
  PictureControls Controls() const;
  DecoderGeometry Geometry() const;
  // Changes with every write, so that users of derived values know when to recompute them.
  std::uint32_t Generation() const { return generation_; }

 private:
  std::array<std::uint8_t, reg::kCount> regs_{};
  std::uint32_t generation_ = 0;
};

}  // namespace board
