/*
 * Programs the video decoder by register writes: reset, input selection, picture controls and
 * standard tables, plus a probe and a standard detection that read from it. Registers 0x01, 0x0B
 * and 0x1A have shadows in DriverState, because several methods each change only some of their
 * bits. DecoderInit must run before the input and picture calls, since it gives the shadows their
 * working values.
 */
#include "hw/decoder.h"

#include "driver/driver_state.h"
#include "hw/escape.h"

namespace {

namespace decoder = escape::decoder;

// Decoder registers.
constexpr BYTE kRegStatus = 0x00;
constexpr BYTE kRegIform = 0x01;
constexpr BYTE kRegBright = 0x0A;
constexpr BYTE kRegControl = 0x0B;
constexpr BYTE kRegContrastLo = 0x0C;
constexpr BYTE kRegSatULo = 0x0D;
constexpr BYTE kRegSatVLo = 0x0E;
constexpr BYTE kRegOform = 0x12;
constexpr BYTE kRegAdc = 0x1A;
constexpr BYTE kRegVtc = 0x1B;
constexpr BYTE kRegWcDn = 0x1E;
constexpr BYTE kRegSreset = 0x1F;

// DecoderInit: the reset and base set-up values and the shadows' working values.
constexpr BYTE kSoftwareReset = 0x01;
constexpr BYTE kOformValue = 0x02;
constexpr BYTE kVtcValue = 0x04;
constexpr BYTE kIformInit = 0x18;
constexpr BYTE kControlInit = 0x20;
constexpr BYTE kAdcInit = 0x80;

// DecoderSelectInput: the shadow bits of the two inputs.
constexpr BYTE kIformMuxClear = 0xDF;      // composite: bit 5 clear ...
constexpr BYTE kIformMuxComposite = 0x40;  // ... and bit 6 set: MUXSEL 10
constexpr BYTE kIformMuxSVideo = 0x60;     // MUXSEL 11
constexpr BYTE kControlSVideoBits = 0xC0;  // luma notch off, separate Y/C
constexpr BYTE kControlCompositeMask = 0x3F;
constexpr BYTE kAdcChromaSleep = 0x02;  // set for composite, clear for S-Video

// DecoderSetPicture.
constexpr WORD kPictureValueMask = 0xFF;  // the picture values use the low 8 bits
constexpr WORD kRegisterByteMask = 0xFF;  // a register takes the low 8 bits of a 9-bit value
constexpr WORD kBrightnessOffset = 128;
constexpr WORD kVFromUOffset = 74;
constexpr WORD kNinthBit = 0x100;
constexpr BYTE kControlContrastMsb = 0x04;
constexpr BYTE kControlSatUMsb = 0x02;
constexpr BYTE kControlSatVMsb = 0x01;

// DecoderDetectStandard: STATUS bit 4 is set for a 625-line signal.
constexpr BYTE kStatusNuml = 0x10;

// The standard tables, written in row order, then WC_DN.
struct DecoderRegisterValue {
  BYTE Register;
  BYTE Value;
};
constexpr unsigned kStandardTableRows = 14;
// Both tables list the same registers in the same order, so changing the standard replaces each
// value the other table wrote.
constexpr DecoderRegisterValue kPalTable[kStandardTableRows] = {
    {0x03, 0x23},  // CROP
    {0x04, 0x16},  // VDELAY_LO
    {0x05, 0x40},  // VACTIVE_LO
    {0x06, 0x9A},  // HDELAY_LO
    {0x07, 0x00},  // HACTIVE_LO
    {0x08, 0x03},  // HSCALE_HI
    {0x09, 0x3C},  // HSCALE_LO
    {0x0C, 0xD8},  // CONTRAST_LO
    {0x11, 0xCF},  // WC_UP
    {0x13, 0x60},  // VSCALE_HI
    {0x14, 0x00},  // VSCALE_LO
    {0x16, 0x00},  // VPOLE
    {0x18, 0x7F},  // ADELAY
    {0x19, 0x72},  // BDELAY
};
constexpr DecoderRegisterValue kNtscTable[kStandardTableRows] = {
    {0x03, 0x12},  // CROP
    {0x04, 0x16},  // VDELAY_LO
    {0x05, 0xE0},  // VACTIVE_LO
    {0x06, 0x78},  // HDELAY_LO
    {0x07, 0x80},  // HACTIVE_LO
    {0x08, 0x02},  // HSCALE_HI
    {0x09, 0xAA},  // HSCALE_LO
    {0x0C, 0xD8},  // CONTRAST_LO
    {0x11, 0xCF},  // WC_UP
    {0x13, 0x60},  // VSCALE_HI
    {0x14, 0x00},  // VSCALE_LO
    {0x16, 0x00},  // VPOLE
    {0x18, 0x68},  // ADELAY
    {0x19, 0x5D},  // BDELAY
};
constexpr BYTE kWcDnValue = 0x7F;

// Returns the changed byte only; the caller stores it in the shadow and writes the register.
BYTE WithBit(BYTE shadow, BYTE bit, bool set) {
  return set ? static_cast<BYTE>(shadow | bit) : static_cast<BYTE>(shadow & ~bit);
}

}  // namespace

// Needs both a successful transfer and a nonzero reply.
WORD DecoderProbe() {
  DecoderPacket packet;
  INT16 result = DecoderTransfer(decoder::kProbe, decoder::kProbeAddress, decoder::kProbeLength, 0, 0, packet);
  if (!escape::Succeeded(result)) return 0;
  return escape::Get(packet.out, decoder::kReply) != 0 ? 1 : 0;
}

WORD DecoderInit() {
  // The reset goes first, as it would undo register values written before it.
  DecoderWrite(kRegSreset, kSoftwareReset);
  DecoderWrite(kRegOform, kOformValue);
  DecoderWrite(kRegVtc, kVtcValue);
  // Only the control shadow is written out here. The other two reach the decoder with the next
  // DecoderSelectInput.
  DriverState.DecoderIform = kIformInit;
  DriverState.DecoderControl = kControlInit;
  DriverState.DecoderAdc = kAdcInit;
  DecoderWrite(kRegControl, DriverState.DecoderControl);
  return 1;
}

// Any connector other than composite is treated as S-Video. From the initial shadows 0x18, 0x20
// and 0x80, composite gives 0x58, 0x20 and 0x82, and S-Video gives 0x78, 0xE0 and 0x80.
WORD DecoderSelectInput(INT16 connector) {
  if (connector == kConnectorComposite) {
    DriverState.DecoderIform = static_cast<BYTE>((DriverState.DecoderIform & kIformMuxClear) | kIformMuxComposite);
    DriverState.DecoderControl = static_cast<BYTE>(DriverState.DecoderControl & kControlCompositeMask);
    DriverState.DecoderAdc = static_cast<BYTE>(DriverState.DecoderAdc | kAdcChromaSleep);
  } else {
    DriverState.DecoderIform = static_cast<BYTE>(DriverState.DecoderIform | kIformMuxSVideo);
    DriverState.DecoderControl = static_cast<BYTE>(DriverState.DecoderControl | kControlSVideoBits);
    DriverState.DecoderAdc = static_cast<BYTE>(DriverState.DecoderAdc & ~kAdcChromaSleep);
  }
  DecoderWrite(kRegIform, DriverState.DecoderIform);
  DecoderWrite(kRegAdc, DriverState.DecoderAdc);
  DecoderWrite(kRegControl, DriverState.DecoderControl);
  return 1;
}

WORD DecoderSetPicture(WORD contrast, WORD brightness, WORD color) {
  // The sum wraps within a byte: 128 becomes 0, 0 becomes 0x80 and 255 becomes 0x7F.
  WORD brightnessByte = static_cast<WORD>(((brightness & kPictureValueMask) + kBrightnessOffset) & kRegisterByteMask);
  // Doubling can need nine bits: contrast 200 gives 400 (0x190), so 0x90 goes to the contrast
  // register and the ninth bit to the control register.
  WORD contrastValue = static_cast<WORD>(2 * (contrast & kPictureValueMask));
  WORD uValue = static_cast<WORD>(2 * (color & kPictureValueMask));
  // V is kept 74 below U and stops at 0 instead of wrapping: color 127 gives U 254 and V 180,
  // while color 36 gives U 72 and V 0.
  WORD vValue = uValue >= kVFromUOffset ? static_cast<WORD>(uValue - kVFromUOffset) : 0;

  DecoderWrite(kRegBright, static_cast<BYTE>(brightnessByte));
  DecoderWrite(kRegContrastLo, static_cast<BYTE>(contrastValue & kRegisterByteMask));
  DecoderWrite(kRegSatULo, static_cast<BYTE>(uValue & kRegisterByteMask));
  DecoderWrite(kRegSatVLo, static_cast<BYTE>(vValue & kRegisterByteMask));
  // Starting from the shadow keeps the input bits chosen by DecoderSelectInput. The ninth bits are
  // set separately: color 140 gives U 280 and V 206, so only the U bit is set.
  BYTE control = DriverState.DecoderControl;
  control = WithBit(control, kControlSatUMsb, (uValue & kNinthBit) != 0);
  control = WithBit(control, kControlSatVMsb, (vValue & kNinthBit) != 0);
  control = WithBit(control, kControlContrastMsb, (contrastValue & kNinthBit) != 0);
  DriverState.DecoderControl = control;
  DecoderWrite(kRegControl, DriverState.DecoderControl);
  return 1;
}

WORD DecoderSetStandard(INT16 standard) {
  const DecoderRegisterValue* table = nullptr;
  if (standard == kStandardPal) table = kPalTable;
  if (standard == kStandardNtsc) table = kNtscTable;
  // An unknown standard writes nothing and still gives 1.
  if (table == nullptr) return 1;
  // The tables also load register 0x0C with 0xD8, so DecoderSetPicture has to follow for the
  // user's contrast to take effect.
  for (unsigned row = 0; row < kStandardTableRows; ++row) DecoderWrite(table[row].Register, table[row].Value);
  DecoderWrite(kRegWcDn, kWcDnValue);
  return 1;
}

WORD DecoderDetectStandard() {
  DecoderPacket packet;
  INT16 result = DecoderTransfer(decoder::kRead, decoder::kDecoderAddress, decoder::kReadLength, kRegStatus, 0, packet);
  // A failed read is reported as NTSC, so the caller cannot tell it from a detected NTSC signal.
  if (!escape::Succeeded(result)) return static_cast<WORD>(kStandardNtsc);
  BYTE status = escape::Get(packet.out, decoder::kReply);
  return static_cast<WORD>((status & kStatusNuml) != 0 ? kStandardPal : kStandardNtsc);
}
