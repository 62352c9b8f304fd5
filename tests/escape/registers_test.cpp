// The register numbers and bit fields as the chips have them, and field access that keeps to its
// field.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "escape/registers.h"

namespace {

// One constant of the header against its literal value. Besides register numbers this also carries
// register counts and values that are written into registers.
struct Number {
  const char* name;
  std::uint32_t expected;
  std::uint32_t actual;
};

// One bit field, compared by its mask because the mask fixes position and width at once: 0x60 can
// only be two bits starting at bit 5.
struct Field {
  const char* name;
  std::uint32_t expectedMask;
  escape::Bits bits;
};

// Every number where the chip has it: a changed number would still pass every test in which driver
// and board agree through this header, and break the real hardware.
TEST(Registers, EveryDecoderRegisterAndFieldIsWhereTheChipHasIt) {
  namespace r = escape::decoder::reg;
  // The expected side is written as literals, so that a change in the header cannot move both
  // sides together. The registers run from 0x00 to 0x1F without a gap, which gives the count of
  // 32. The MUXSEL and XTSEL entries are field values before shifting: composite is 2 here and
  // becomes 0x40 in the register.
  const std::vector<Number> numbers = {
      {"STATUS", 0x00, r::kStatus},
      {"IFORM", 0x01, r::kIform},
      {"TDEC", 0x02, r::kTdec},
      {"CROP", 0x03, r::kCrop},
      {"VDELAY_LO", 0x04, r::kVdelayLo},
      {"VACTIVE_LO", 0x05, r::kVactiveLo},
      {"HDELAY_LO", 0x06, r::kHdelayLo},
      {"HACTIVE_LO", 0x07, r::kHactiveLo},
      {"HSCALE_HI", 0x08, r::kHscaleHi},
      {"HSCALE_LO", 0x09, r::kHscaleLo},
      {"BRIGHT", 0x0A, r::kBright},
      {"CONTROL", 0x0B, r::kControl},
      {"CONTRAST_LO", 0x0C, r::kContrastLo},
      {"SAT_U_LO", 0x0D, r::kSatULo},
      {"SAT_V_LO", 0x0E, r::kSatVLo},
      {"HUE", 0x0F, r::kHue},
      {"SCLOOP", 0x10, r::kScLoop},
      {"WC_UP", 0x11, r::kWcUp},
      {"OFORM", 0x12, r::kOform},
      {"VSCALE_HI", 0x13, r::kVscaleHi},
      {"VSCALE_LO", 0x14, r::kVscaleLo},
      {"TEST", 0x15, r::kTest},
      {"VPOLE", 0x16, r::kVpole},
      {"IDCODE", 0x17, r::kIdCode},
      {"ADELAY", 0x18, r::kAdelay},
      {"BDELAY", 0x19, r::kBdelay},
      {"ADC", 0x1A, r::kAdc},
      {"VTC", 0x1B, r::kVtc},
      {"CC_STATUS", 0x1C, r::kCcStatus},
      {"CC_DATA", 0x1D, r::kCcData},
      {"WC_DN", 0x1E, r::kWcDn},
      {"SRESET", 0x1F, r::kSreset},
      {"register count", 32, r::kCount},
      {"MUXSEL composite", 2, r::kMuxselComposite},
      {"MUXSEL S-Video", 3, r::kMuxselSVideo},
      {"XTSEL automatic", 3, r::kXtselAuto},
      {"100% contrast", 0xD8, r::kContrastUnity},
      {"100% U saturation", 0xFE, r::kSatUUnity},
      {"100% V saturation", 0xB4, r::kSatVUnity},
  };
  // EXPECT rather than ASSERT, so one run names every constant that is off.
  for (const Number& n : numbers) EXPECT_EQ(n.actual, n.expected) << n.name;

  // Only the place inside a register is checked, not which register a field belongs to, so equal
  // masks such as 0x20 for FIELD, LDEC and INT are no conflict. The four two-bit MSB fields from
  // VDELAY to HACTIVE fill one byte: 0xC0, 0x30, 0x0C and 0x03 add up to 0xFF.
  const std::vector<Field> fields = {
      {"PRES", 0x80, r::kPres},
      {"HLOC", 0x40, r::kHloc},
      {"FIELD", 0x20, r::kField},
      {"NUML", 0x10, r::kNuml},
      {"LOF", 0x02, r::kLof},
      {"COF", 0x01, r::kCof},
      {"MUXSEL", 0x60, r::kMuxsel},
      {"XTSEL", 0x18, r::kXtsel},
      {"FORMAT", 0x07, r::kFormat},
      {"VDELAY_MSB", 0xC0, r::kVdelayMsb},
      {"VACTIVE_MSB", 0x30, r::kVactiveMsb},
      {"HDELAY_MSB", 0x0C, r::kHdelayMsb},
      {"HACTIVE_MSB", 0x03, r::kHactiveMsb},
      {"LNOTCH", 0x80, r::kLnotch},
      {"COMP", 0x40, r::kComp},
      {"LDEC", 0x20, r::kLdec},
      {"CON_MSB", 0x04, r::kConMsb},
      {"SAT_U_MSB", 0x02, r::kSatUMsb},
      {"SAT_V_MSB", 0x01, r::kSatVMsb},
      {"INT", 0x20, r::kInt},
      {"VSCALE_MSB", 0x1F, r::kVscaleMsb},
      {"RANGE", 0x80, r::kRange},
      {"C_SLEEP", 0x02, r::kCSleep},
  };
  for (const Field& f : fields) EXPECT_EQ(escape::MaskOf(f.bits), f.expectedMask) << f.name;
}

TEST(Registers, EveryCaptureUnitRegisterAndFieldIsWhereTheDisplayDriverHasIt) {
  namespace r = escape::capture_unit::reg;
  // The overlay registers cannot be computed from a base: 158 is skipped after overlay 0, and
  // overlays 9 to 11 sit apart at 209, 220 and 221. The no-clip entry and the two RGB555 entries
  // are values, not register numbers.
  const std::vector<Number> numbers = {
      {"register count", 256, r::kCount},
      {"capture mode", 144, r::kMode},
      {"window width", 149, r::kWindowWidth},
      {"window height", 150, r::kWindowHeight},
      {"window pitch", 151, r::kWindowPitch},
      {"window base", 152, r::kWindowBase},
      {"first line", 153, r::kFirstLine},
      {"end line", 154, r::kEndLine},
      {"clip first", 155, r::kClipFirst},
      {"clip last", 156, r::kClipLast},
      {"no clip", 0xFFFF, r::kNoClip},
      {"overlay 0", 157, r::kOverlay0},
      {"overlay 1", 159, r::kOverlay1},
      {"overlay 2", 160, r::kOverlay2},
      {"overlay 3", 161, r::kOverlay3},
      {"overlay 4", 162, r::kOverlay4},
      {"overlay 5", 163, r::kOverlay5},
      {"overlay 6", 164, r::kOverlay6},
      {"overlay 7", 165, r::kOverlay7},
      {"overlay 8", 166, r::kOverlay8},
      {"overlay 9", 209, r::kOverlay9},
      {"overlay 10", 220, r::kOverlay10},
      {"overlay 11", 221, r::kOverlay11},
      {"unit control", 176, r::kControl},
      {"capture format", 192, r::kFormat},
      {"RGB555 port output", 9, r::kModeOutputRgb555},
      {"RGB555 capture format", 7, r::kFormatOutputRgb555},
  };
  for (const Number& n : numbers) EXPECT_EQ(n.actual, n.expected) << n.name;

  // Weave is bit 9 and capture enable is bit 8, so these masks do not fit in a byte as the
  // decoder's do.
  const std::vector<Field> fields = {
      {"port output", 0x00F, r::kModeOutput},      {"weave", 0x200, r::kModeWeave},
      {"video port enable", 0x1, r::kPortEnable},  {"decoder input enable", 0x2, r::kDecoderInputEnable},
      {"capture format", 0x007, r::kFormatOutput}, {"capture enable", 0x100, r::kCaptureEnable},
  };
  for (const Field& f : fields) EXPECT_EQ(escape::MaskOf(f.bits), f.expectedMask) << f.name;
}

// A field is read and written in its own bits only: the bits beside it stay, and a value wider
// than the field loses its upper bits rather than reaching its neighbours.
TEST(Registers, AFieldIsReadAndWrittenInItsOwnBits) {
  struct Case {
    const char* name;
    std::uint8_t value;
    escape::Bits bits;
    // The value to store, before shifting; it may be wider than the field.
    std::uint32_t field;
    // The whole byte expected afterwards, neighbouring bits included.
    std::uint8_t written;
  };
  const escape::Bits muxsel = escape::decoder::reg::kMuxsel;
  // MUXSEL has the mask 0x60. In the replaced case 0xFF loses those bits and becomes 0x9F, then 2
  // shifted by 5 adds 0x40, which gives 0xDF. In the too-wide case 7 is cut to 3, which gives 0x60
  // and leaves bit 7 clear.
  for (const Case& c : {Case{"set in zeros", 0x00, muxsel, 2, 0x40}, Case{"replaced", 0xFF, muxsel, 2, 0xDF},
                        Case{"cleared", 0x7F, muxsel, 0, 0x1F}, Case{"too wide", 0x00, muxsel, 7, 0x60},
                        Case{"lowest bit", 0xFE, escape::Bits{0, 1}, 1, 0xFF},
                        Case{"highest bit", 0x7F, escape::Bits{7, 1}, 3, 0xFF}}) {
    std::uint8_t written = escape::WithBits(c.value, c.bits, c.field);
    EXPECT_EQ(written, c.written) << c.name;
    // Shifting the mask down gives the largest value the field holds, 0x60 >> 5 = 3 for MUXSEL, so
    // a 7 that was written must read back as 3.
    EXPECT_EQ(escape::GetBits(written, c.bits), c.field & (escape::MaskOf(c.bits) >> c.bits.shift)) << c.name;
  }
  // With all 32 bits set, only the field's own four may come through.
  EXPECT_EQ(escape::GetBits(0xFFFFFFFF, escape::capture_unit::reg::kModeOutput), 0xFu);
  // Place has no old value to merge with: it returns just the shifted field, here bit 8, which a
  // byte-wide result would lose.
  EXPECT_EQ(escape::Place(escape::capture_unit::reg::kCaptureEnable, 1), 0x100u);
}

}  // namespace
