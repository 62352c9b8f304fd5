#include "board/decoder.h"

namespace board {
namespace {

// Power-on values of the register file, as the chip's data sheet gives them. STATUS is computed
// when read; SRESET reads as 0.
constexpr std::array<std::uint8_t, reg::kCount> kPowerOn = {
    0x00, 0x58, 0x00, 0x12, 0x16, 0xE0, 0x78, 0x80,  // STATUS .. HACTIVE_LO
    0x02, 0xAC, 0x00, 0x20, 0xD8, 0xFE, 0xB4, 0x00,  // HSCALE .. HUE
    0x00, 0xCF, 0x00, 0x60, 0x00, 0x01, 0x00, 0xE0,  // SCLOOP .. IDCODE
    0x68, 0x5D, 0x82, 0x00, 0x40, 0x00, 0x7F, 0x00,  // ADELAY .. SRESET
};

// The longest 525-line field the active window can fit in.
constexpr int kLines525Field = 262;
// VSCALE: the input lines per output line are 1 + ((0x2000 - VSCALE) mod 0x2000) / 512.
constexpr int kVscaleOne = 512, kVscaleModulus = 0x2000;

bool ReadOnly(std::uint8_t r) {
  return r == reg::kStatus || r == reg::kIdCode || r == reg::kCcStatus || r == reg::kCcData;
}

// A 10-bit value: its upper two bits in CROP, the low byte in its own register.
int Ten(std::uint8_t crop, escape::Bits msb, std::uint8_t low) {
  return static_cast<int>(escape::GetBits(crop, msb) << 8 | low);
}

bool Bit(std::uint8_t value, escape::Bits bit) { return escape::GetBits(value, bit) != 0; }

}  // namespace

// vactive counts the lines of both fields, hence the half. With vscale 0x1E00 the step is 512 +
// 512 = 1024, so 480 active lines give 240 * 512 / 1024 = 120.
int DecoderGeometry::OutputLinesPerField() const {
  int step = kVscaleOne + ((kVscaleModulus - vscale) & (kVscaleModulus - 1));
  return vactive / 2 * kVscaleOne / step;
}

int DecoderGeometry::InputLineOf(int d) const {
  int step = kVscaleOne + ((kVscaleModulus - vscale) & (kVscaleModulus - 1));
  return vdelay + d * step / kVscaleOne;
}

std::int64_t DecoderGeometry::SamplePosition4096(int x) const {
  return static_cast<std::int64_t>(hdelay + x) * (4096 + hscale);
}

// With vdelay 22, 480 active lines end at 22 + 240 = 262 and still fit a 525-line field; 576 end
// at 310 and need 625.
bool DecoderGeometry::Expects625() const { return vdelay + vactive / 2 > kLines525Field; }

void Decoder::Reset() {
  regs_ = kPowerOn;
  ++generation_;
}

bool Decoder::Write(std::uint8_t r, std::uint8_t value) {
  if (r >= reg::kCount) return false;
  // Moves for any write in range, even one that changes nothing; a reset through SRESET moves it
  // twice.
  ++generation_;
  if (r == reg::kSreset) {
    Reset();
    return true;
  }
  // A write to a read-only register is dropped but still succeeds; only a register out of range
  // fails.
  if (!ReadOnly(r)) regs_[r] = value;
  return true;
}

bool Decoder::Read(std::uint8_t r, const Signal& signal, int currentField, std::uint8_t& value) const {
  if (r >= reg::kCount) return false;
  value = r == reg::kStatus ? Status(signal, currentField) : regs_[r];
  return true;
}

std::uint8_t Decoder::Status(const Signal& signal, int currentField) const {
  if (!signal.present) return 0;
  std::uint8_t status = escape::WithBits<std::uint8_t>(0, reg::kPres, 1);
  status = escape::WithBits(status, reg::kHloc, Locked(signal) ? 1 : 0);
  status = escape::WithBits(status, reg::kField, currentField & 1);
  status = escape::WithBits(status, reg::kNuml, signal.lines625 ? 1 : 0);
  return status;
}

bool Decoder::Locked(const Signal& signal) const {
  return signal.present && Geometry().Expects625() == signal.lines625;
}

bool Decoder::ColourLocked(const Signal& signal) const {
  if (!Locked(signal)) return false;
  bool yc = Bit(regs_[reg::kControl], reg::kComp);
  if (signal.svideo) return yc && !Bit(regs_[reg::kAdc], reg::kCSleep);
  return !yc;
}

PictureControls Decoder::Controls() const {
  std::uint8_t control = regs_[reg::kControl];
  PictureControls c;
  c.contrast = (Bit(control, reg::kConMsb) ? 0x100 : 0) | regs_[reg::kContrastLo];
  c.satU = (Bit(control, reg::kSatUMsb) ? 0x100 : 0) | regs_[reg::kSatULo];
  c.satV = (Bit(control, reg::kSatVMsb) ? 0x100 : 0) | regs_[reg::kSatVLo];
  // NOLINTNEXTLINE(bugprone-signed-char-misuse): the brightness register holds a signed byte
  c.bright = static_cast<std::int8_t>(regs_[reg::kBright]);
  c.fullRange = Bit(regs_[reg::kOform], reg::kRange);
  return c;
}

DecoderGeometry Decoder::Geometry() const {
  std::uint8_t crop = regs_[reg::kCrop];
  DecoderGeometry g;
  g.vdelay = Ten(crop, reg::kVdelayMsb, regs_[reg::kVdelayLo]);
  g.vactive = Ten(crop, reg::kVactiveMsb, regs_[reg::kVactiveLo]);
  g.hdelay = Ten(crop, reg::kHdelayMsb, regs_[reg::kHdelayLo]);
  g.hactive = Ten(crop, reg::kHactiveMsb, regs_[reg::kHactiveLo]);
  g.hscale = regs_[reg::kHscaleHi] << 8 | regs_[reg::kHscaleLo];
  g.vscale = static_cast<int>(escape::GetBits(regs_[reg::kVscaleHi], reg::kVscaleMsb) << 8 | regs_[reg::kVscaleLo]);
  g.interlaced = Bit(regs_[reg::kVscaleHi], reg::kInt);
  return g;
}

}  // namespace board
