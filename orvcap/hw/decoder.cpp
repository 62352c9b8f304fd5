/*
 * Programs the video decoder one register at a time through decoder escapes. IFORM, CONTROL and
 * ADC have shadows in DriverState: input and picture changes alter just their own bits there and
 * then write the whole byte, so neither disturbs the other's bits. DecoderInit gives the shadows
 * their starting values and so has to run before those changes. The standard tables go straight to
 * the registers, and only the probe and the standard detection look at a reply.
 */
#include "hw/decoder.h"

#include "state/driver_state.h"
#include "escape/registers.h"
#include "hw/escape.h"

namespace {

namespace decoder = escape::decoder;
namespace reg = escape::decoder::reg;
using escape::Place;
using escape::WithBits;

// DecoderInit: the reset and base set-up values and the shadows' working values.
constexpr BYTE kSoftwareReset = 0x01;
constexpr BYTE kOformValue = 0x02;
constexpr BYTE kVtcValue = 0x04;
constexpr BYTE kIformInit = Place(reg::kXtsel, reg::kXtselAuto);
constexpr BYTE kControlInit = Place(reg::kLdec, 1);
constexpr BYTE kAdcInit = 0x80;

// DecoderSetPicture.
constexpr WORD kPictureValueMask = 0xFF;  // the picture values use the low 8 bits
constexpr WORD kRegisterByteMask = 0xFF;  // a register takes the low 8 bits of a 9-bit value
constexpr WORD kBrightnessOffset = 128;
constexpr WORD kVFromUOffset = 74;
constexpr WORD kNinthBit = 0x100;

// The standard tables, written in row order, then WC_DN.
struct DecoderRegisterValue {
  BYTE Register;
  BYTE Value;
};
// Keep this equal to the rows listed: a larger count would compile, fill the extra rows with zeros
// and make DecoderSetStandard write 0 to register 0.
constexpr unsigned kStandardTableRows = 14;
// The contrast byte 0xD8 is 216, which is what DecoderSetPicture writes for a contrast of 108.
// Loading a table therefore replaces the user's contrast until DecoderSetPicture runs again, which
// is why ApplyVideoStandard calls it afterwards.
constexpr DecoderRegisterValue kPalTable[kStandardTableRows] = {
    {reg::kCrop, 0x23},      {reg::kVdelayLo, 0x16}, {reg::kVactiveLo, 0x40}, {reg::kHdelayLo, 0x9A},
    {reg::kHactiveLo, 0x00}, {reg::kHscaleHi, 0x03}, {reg::kHscaleLo, 0x3C},  {reg::kContrastLo, 0xD8},
    {reg::kWcUp, 0xCF},      {reg::kVscaleHi, 0x60}, {reg::kVscaleLo, 0x00},  {reg::kVpole, 0x00},
    {reg::kAdelay, 0x7F},    {reg::kBdelay, 0x72},
};
constexpr DecoderRegisterValue kNtscTable[kStandardTableRows] = {
    {reg::kCrop, 0x12},      {reg::kVdelayLo, 0x16}, {reg::kVactiveLo, 0xE0}, {reg::kHdelayLo, 0x78},
    {reg::kHactiveLo, 0x80}, {reg::kHscaleHi, 0x02}, {reg::kHscaleLo, 0xAA},  {reg::kContrastLo, 0xD8},
    {reg::kWcUp, 0xCF},      {reg::kVscaleHi, 0x60}, {reg::kVscaleLo, 0x00},  {reg::kVpole, 0x00},
    {reg::kAdelay, 0x68},    {reg::kBdelay, 0x5D},
};
constexpr BYTE kWcDnValue = 0x7F;

BYTE WithBit(BYTE shadow, escape::Bits bit, bool set) { return WithBits(shadow, bit, set ? 1 : 0); }

}  // namespace

WORD DecoderProbe() {
  DecoderPacket packet;
  INT16 result = DecoderTransfer(decoder::kProbe, decoder::kProbeAddress, decoder::kProbeLength, 0, 0, packet);
  if (!escape::Succeeded(result)) return 0;
  // Success of the escape is not enough: the reply byte must also be nonzero for the decoder to
  // count as present.
  return escape::Get(packet.out, decoder::kReply) != 0 ? 1 : 0;
}

WORD DecoderInit() {
  DecoderWrite(reg::kSreset, kSoftwareReset);
  DecoderWrite(reg::kOform, kOformValue);
  DecoderWrite(reg::kVtc, kVtcValue);
  // Of the three shadows only CONTROL is written here; the IFORM and ADC values reach the decoder
  // with the next DecoderSelectInput.
  DriverState.DecoderIform = kIformInit;
  DriverState.DecoderControl = kControlInit;
  DriverState.DecoderAdc = kAdcInit;
  DecoderWrite(reg::kControl, DriverState.DecoderControl);
  return 1;
}

// Any connector other than kConnectorComposite is handled as S-Video. The shadows are all updated
// before the first write, and bits outside the input selection, such as the ninth picture bits in
// CONTROL, are carried over.
WORD DecoderSelectInput(INT16 connector) {
  // Composite: MUXSEL 10, the luma notch filter on and Y/C together, the chroma ADC asleep.
  // S-Video: MUXSEL 11, the luma notch filter off and Y/C separate, the chroma ADC awake.
  if (connector == kConnectorComposite) {
    DriverState.DecoderIform = WithBits(DriverState.DecoderIform, reg::kMuxsel, reg::kMuxselComposite);
    DriverState.DecoderControl = WithBits(WithBits(DriverState.DecoderControl, reg::kLnotch, 0), reg::kComp, 0);
    DriverState.DecoderAdc = WithBits(DriverState.DecoderAdc, reg::kCSleep, 1);
  } else {
    DriverState.DecoderIform = WithBits(DriverState.DecoderIform, reg::kMuxsel, reg::kMuxselSVideo);
    DriverState.DecoderControl = WithBits(WithBits(DriverState.DecoderControl, reg::kLnotch, 1), reg::kComp, 1);
    DriverState.DecoderAdc = WithBits(DriverState.DecoderAdc, reg::kCSleep, 0);
  }
  DecoderWrite(reg::kIform, DriverState.DecoderIform);
  DecoderWrite(reg::kAdc, DriverState.DecoderAdc);
  DecoderWrite(reg::kControl, DriverState.DecoderControl);
  return 1;
}

WORD DecoderSetPicture(WORD contrast, WORD brightness, WORD color) {
  // Shifts the range so that 128 becomes the register's zero: 128 gives 256, cut to 0x00, while
  // 127 gives 0xFF and 0 gives 0x80.
  WORD brightnessByte = static_cast<WORD>(((brightness & kPictureValueMask) + kBrightnessOffset) & kRegisterByteMask);
  // Doubling an 8-bit level gives 0 to 510, which needs nine bits. A contrast of 200 becomes 400,
  // or 0x190: 0x90 goes to the low register and the ninth bit to CONTROL.
  WORD contrastValue = static_cast<WORD>(2 * (contrast & kPictureValueMask));
  WORD uValue = static_cast<WORD>(2 * (color & kPictureValueMask));
  // V follows U at a fixed distance and stops at 0. A color of 127 gives U 254 and V 180; a color
  // of 36 gives U 72, where a plain subtraction would wrap to 65534.
  WORD vValue = uValue >= kVFromUOffset ? static_cast<WORD>(uValue - kVFromUOffset) : 0;

  DecoderWrite(reg::kBright, static_cast<BYTE>(brightnessByte));
  DecoderWrite(reg::kContrastLo, static_cast<BYTE>(contrastValue & kRegisterByteMask));
  DecoderWrite(reg::kSatULo, static_cast<BYTE>(uValue & kRegisterByteMask));
  DecoderWrite(reg::kSatVLo, static_cast<BYTE>(vValue & kRegisterByteMask));
  BYTE control = DriverState.DecoderControl;
  // The three ninth bits share CONTROL with the input bits, so they are merged into the shadow.
  // Until the write below, the decoder still has the old ninth bits beside the new low bytes.
  control = WithBit(control, reg::kSatUMsb, (uValue & kNinthBit) != 0);
  control = WithBit(control, reg::kSatVMsb, (vValue & kNinthBit) != 0);
  control = WithBit(control, reg::kConMsb, (contrastValue & kNinthBit) != 0);
  DriverState.DecoderControl = control;
  DecoderWrite(reg::kControl, DriverState.DecoderControl);
  return 1;
}

WORD DecoderSetStandard(INT16 standard) {
  const DecoderRegisterValue* table = nullptr;
  if (standard == kStandardPal) table = kPalTable;
  if (standard == kStandardNtsc) table = kNtscTable;
  // An unknown standard writes nothing and still answers 1.
  if (table == nullptr) return 1;
  for (unsigned row = 0; row < kStandardTableRows; ++row) DecoderWrite(table[row].Register, table[row].Value);
  DecoderWrite(reg::kWcDn, kWcDnValue);
  return 1;
}

WORD DecoderDetectStandard() {
  DecoderPacket packet;
  INT16 result =
      DecoderTransfer(decoder::kRead, decoder::kDecoderAddress, decoder::kReadLength, reg::kStatus, 0, packet);
  // A failed read is reported as NTSC, so the caller cannot tell it from a real NTSC signal.
  if (!escape::Succeeded(result)) return static_cast<WORD>(kStandardNtsc);
  BYTE status = escape::Get(packet.out, decoder::kReply);
  return static_cast<WORD>(escape::GetBits(status, reg::kNuml) != 0 ? kStandardPal : kStandardNtsc);
}
