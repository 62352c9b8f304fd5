// The video decoder on the board's I2C bus at address 0x88 (a Bt829-family chip): its register
// file with the power-on values, the status it reports for the signal on the selected input, and
// the processing parameters and geometry its registers define.
#pragma once

#include <array>
#include <cstdint>

#include "board/video_standard.h"
#include "escape/registers.h"

namespace board {

// The register file and its fields (escape/registers.h).
namespace reg = escape::decoder::reg;

// What the decoder sees on the selected input.
struct Signal {
  bool present = false;
  bool lines625 = false;
  bool svideo = false;  // a separate Y/C signal
};

// The picture processing the registers ask for.
struct PictureControls {
  int contrast = reg::kContrastUnity;  // 9 bits
  int satU = reg::kSatUUnity;          // 9 bits
  int satV = reg::kSatVUnity;          // 9 bits
  int bright = 0;                      // -128 .. 127
  bool fullRange = false;              // OFORM RANGE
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
  int Mux() const { return static_cast<int>(escape::GetBits(regs_[reg::kIform], reg::kMuxsel)); }
  PictureControls Controls() const;
  DecoderGeometry Geometry() const;
  // Changes with every write, so that users of derived values know when to recompute them.
  std::uint32_t Generation() const { return generation_; }

 private:
  std::array<std::uint8_t, reg::kCount> regs_{};
  std::uint32_t generation_ = 0;
};

}  // namespace board
