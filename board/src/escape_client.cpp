/*
 * Builds the packets for the driver's escapes and runs the sequences that set up and request a
 * capture. Each request method of EscapeClient fills a zeroed packet and passes it to Raw, which
 * returns the driver's result together with the reply bytes. The free functions build on these:
 * SetUpCapture acquires the unit, programs the decoder and the window and returns a handle, and
 * CaptureInto then asks for a frame through SendCapture.
 */
#include "board/escape_client.h"

#include <span>

#include "escape/registers.h"

namespace board {

// The reply goes into a separate zeroed buffer, so the request stays intact and reply bytes the
// driver leaves alone read as zero. size is used for both spans and must not exceed
// decoder::kPacketSize, the length of that buffer.
EscapeClient::Answer EscapeClient::Raw(INT16 code, const std::uint8_t* packet, std::size_t size) {
  Answer a;
  std::array<std::uint8_t, escape::decoder::kPacketSize> out{};
  a.result =
      driver_.Escape(code, std::span<const std::uint8_t>(packet, size), std::span<std::uint8_t>(out.data(), size));
  a.out = out;
  return a;
}

EscapeClient::Answer EscapeClient::DecoderWrite(std::uint8_t reg, std::uint8_t value, std::uint16_t address) {
  using namespace escape::decoder;
  std::array<std::uint8_t, kPacketSize> p{};
  escape::Put(p, kOperation, kWrite);
  escape::Put(p, kAddress, address);
  escape::Put(p, kLength, kWriteLength);
  escape::Put(p, kRegister, reg);
  escape::Put(p, kValue, value);
  return Raw(kCode, p.data(), p.size());
}

EscapeClient::Answer EscapeClient::DecoderRead(std::uint8_t reg, std::uint16_t address) {
  using namespace escape::decoder;
  std::array<std::uint8_t, kPacketSize> p{};
  escape::Put(p, kOperation, kRead);
  escape::Put(p, kAddress, address);
  escape::Put(p, kLength, kReadLength);
  escape::Put(p, kRegister, reg);
  return Raw(kCode, p.data(), p.size());
}

EscapeClient::Answer EscapeClient::DecoderProbe() {
  std::array<std::uint8_t, escape::decoder::kPacketSize> p{};
  escape::Put(p, escape::decoder::kOperation, escape::decoder::kProbe);
  return Raw(escape::decoder::kCode, p.data(), p.size());
}

EscapeClient::Answer EscapeClient::DisplayInfo() {
  namespace info = escape::display_info;
  std::array<std::uint8_t, info::kPacketSize> p{};
  escape::Put(p, info::kSize, info::kPacketSize);
  return Raw(info::kCode, p.data(), p.size());
}

namespace {
std::array<std::uint8_t, escape::capture_unit::kPacketSize> UnitPacket(std::uint32_t operation) {
  std::array<std::uint8_t, escape::capture_unit::kPacketSize> p{};
  escape::Put(p, escape::capture_unit::kSize, escape::capture_unit::kPacketSize);
  escape::Put(p, escape::capture_unit::kOperation, operation);
  return p;
}
}  // namespace

EscapeClient::Answer EscapeClient::UnitWrite(std::uint32_t reg, std::uint32_t value) {
  auto p = UnitPacket(escape::capture_unit::kWriteRegister);
  escape::Put(p, escape::capture_unit::kRegister, reg);
  escape::Put(p, escape::capture_unit::kValue, value);
  return Raw(escape::capture_unit::kCode, p.data(), p.size());
}

EscapeClient::Answer EscapeClient::UnitAcquire() {
  auto p = UnitPacket(escape::capture_unit::kAcquire);
  return Raw(escape::capture_unit::kCode, p.data(), p.size());
}

EscapeClient::Answer EscapeClient::UnitRelease(std::uint32_t handle) {
  auto p = UnitPacket(escape::capture_unit::kRelease);
  escape::Put(p, escape::capture_unit::kHandle, handle);
  return Raw(escape::capture_unit::kCode, p.data(), p.size());
}

// Writes the arguments in list order over a zeroed packet: one that is left out reaches the driver
// as zero, and one given twice keeps its last value.
EscapeClient::Answer EscapeClient::Command(std::uint32_t command,
                                           std::initializer_list<std::pair<escape::U32Field, std::uint32_t>> args) {
  std::array<std::uint8_t, escape::engine::kPacketSize> p{};
  escape::Put(p, escape::engine::kCommand, command);
  for (const auto& [field, value] : args) escape::Put(p, field, value);
  return Raw(escape::engine::kCode, p.data(), p.size());
}

EscapeClient::Answer SendCapture(EscapeClient& client, const CaptureArgs& a) {
  using namespace escape::engine;
  // The packet fields are unsigned; the cast keeps the bit pattern, so an extLeft of -8 is sent as
  // 0xFFFFFFF8.
  auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
  return client.Command(kCaptureFrame, {{kDibWidth, u(a.dibWidth)},
                                        {kBuffer, a.buffer},
                                        {kExternalIn.left, u(a.extLeft)},
                                        {kExternalIn.right, u(a.extRight)},
                                        {kExternalIn.top, u(a.extTop)},
                                        {kExternalIn.bottom, u(a.extBottom)},
                                        {kDestination.left, u(a.dstLeft)},
                                        {kDestination.right, u(a.dstRight)},
                                        {kDestination.top, u(a.dstTop)},
                                        {kDestination.bottom, u(a.dstBottom)},
                                        {kDstBits, a.dstBits},
                                        {kSrcBits, a.srcBits},
                                        {kBottomUp, a.bottomUp},
                                        {kFilter, a.filter},
                                        {kBob, a.bob}});
}

namespace {

namespace reg = escape::decoder::reg;
namespace unit_reg = escape::capture_unit::reg;
using escape::Place;

struct TableRow {
  std::uint8_t reg, pal, ntsc;
};
// kCrop holds the upper two bits of the four 10-bit values whose low bytes follow it, so these
// five rows must change together. The two HSCALE rows also form one number: 0x02AA for NTSC is
// 682, which makes a decoder pixel 4096 + 682 = 4778 units of 1/4096 sample wide.
constexpr TableRow kStandardTable[] = {
    {reg::kCrop, 0x23, 0x12},     {reg::kVdelayLo, 0x16, 0x16},   {reg::kVactiveLo, 0x40, 0xE0},
    {reg::kHdelayLo, 0x9A, 0x78}, {reg::kHactiveLo, 0x00, 0x80},  {reg::kHscaleHi, 0x03, 0x02},
    {reg::kHscaleLo, 0x3C, 0xAA}, {reg::kContrastLo, 0xD8, 0xD8}, {reg::kWcUp, 0xCF, 0xCF},
    {reg::kVscaleHi, 0x60, 0x60}, {reg::kVscaleLo, 0x00, 0x00},   {reg::kVpole, 0x00, 0x00},
    {reg::kAdelay, 0x7F, 0x68},   {reg::kBdelay, 0x72, 0x5D},     {reg::kWcDn, 0x7F, 0x7F},
};

// The overlay registers the driver's register set clears, in its order.
constexpr std::uint32_t kOverlaysCleared[] = {
    unit_reg::kOverlay0, unit_reg::kOverlay1, unit_reg::kOverlay2, unit_reg::kOverlay3, unit_reg::kOverlay4,
    unit_reg::kOverlay5, unit_reg::kOverlay6, unit_reg::kOverlay7, unit_reg::kOverlay8, unit_reg::kOverlay0,
    unit_reg::kOverlay0, unit_reg::kOverlay9, unit_reg::kOverlay10};

// CONTROL with the ninth bits of the three gains set from their 9-bit values.
std::uint8_t WithNinthBits(std::uint8_t control, unsigned contrast, unsigned u, unsigned v) {
  // A gain of 432 is 0x1B0: its ninth bit, 1, goes into CONTROL and 0xB0 into the gain's own low
  // register. The gains must stay below 512 for the shift to leave a single bit.
  control = escape::WithBits(control, reg::kConMsb, contrast >> 8);
  control = escape::WithBits(control, reg::kSatUMsb, u >> 8);
  return escape::WithBits(control, reg::kSatVMsb, v >> 8);
}

}  // namespace

void LoadStandardTable(EscapeClient& client, bool pal) {
  for (const TableRow& row : kStandardTable) client.DecoderWrite(row.reg, pal ? row.pal : row.ntsc);
}

// Doubles the 8-bit settings into 9-bit gains, at most 510, and splits each between its low
// register and kControl. kControl is written whole, so control has to carry the other bits the
// caller wants kept.
void SetPicture(EscapeClient& client, std::uint8_t contrast, std::uint8_t brightness, std::uint8_t colour,
                std::uint8_t control) {
  // V runs 74 below U and stops at 0 instead of wrapping: colour 127 gives u = 254 and v = 180,
  // colour 30 gives u = 60 and v = 0.
  unsigned c = 2u * contrast, u = 2u * colour, v = u >= 74 ? u - 74 : 0;
  // Decoder::Controls reads this register as a signed byte. Adding 128 modulo 256 puts setting 128
  // at 0, setting 0 at -128 and setting 255 at 127.
  client.DecoderWrite(reg::kBright, static_cast<std::uint8_t>(brightness + 128));
  client.DecoderWrite(reg::kContrastLo, static_cast<std::uint8_t>(c));
  client.DecoderWrite(reg::kSatULo, static_cast<std::uint8_t>(u));
  client.DecoderWrite(reg::kSatVLo, static_cast<std::uint8_t>(v));
  client.DecoderWrite(reg::kControl, WithNinthBits(control, c, u, v));
}

// Returns the unit's handle, or 0 when the unit was not acquired or the window was refused.
std::uint32_t SetUpCapture(EscapeClient& client, const CaptureSetUp& s) {
  using namespace escape::engine;
  std::uint32_t handle = client.UnitAcquire().U32(escape::capture_unit::kHandle);
  if (handle == 0) return 0;
  client.Command(kStartUnit);
  client.UnitWrite(unit_reg::kControl, Place(unit_reg::kPortEnable, 1) | Place(unit_reg::kDecoderInputEnable, 1));
  // Writing kSreset puts the decoder's registers back to their power-on values, so it has to come
  // before the other decoder writes, which it would undo.
  client.DecoderWrite(reg::kSreset, 0x01);
  client.DecoderWrite(reg::kOform, 0x02);
  client.DecoderWrite(reg::kVtc, 0x04);
  client.DecoderWrite(reg::kControl, 0x20);
  // These must suit the kind of signal: Decoder::ColourLocked wants kComp set and kCSleep clear
  // for S-video, and kComp clear otherwise.
  std::uint8_t iform = s.composite ? 0x58 : 0x78, adc = s.composite ? 0x82 : 0x80;
  std::uint8_t control = s.composite ? 0x20 : 0xE0;
  client.DecoderWrite(reg::kIform, iform);
  client.DecoderWrite(reg::kAdc, adc);
  client.DecoderWrite(reg::kControl, control);
  client.Command(kDisable);
  EscapeClient::Answer window =
      client.Command(kSetWindow, {{kWidth, s.pal ? 370u : 320u}, {kHeight, s.pal ? 275u : 240u}});
  if (!window.ok()) return 0;
  // Size, pitch and base come from the driver's reply rather than from the request, so the
  // registers describe the window as it was placed.
  client.UnitWrite(unit_reg::kWindowWidth, window.U32(kOutWidth));
  client.UnitWrite(unit_reg::kWindowHeight, window.U32(kOutHeight));
  client.UnitWrite(unit_reg::kWindowPitch, window.U32(kOutPitch));
  client.UnitWrite(unit_reg::kWindowBase, window.U32(kOutBase));
  // The end line is exclusive and the range matches the height asked for: 301 - 26 = 275 lines for
  // PAL, 258 - 18 = 240 for NTSC.
  client.UnitWrite(unit_reg::kFirstLine, s.pal ? 26 : 18);
  client.UnitWrite(unit_reg::kEndLine, s.pal ? 301 : 258);
  client.UnitWrite(unit_reg::kClipFirst, 0);
  client.UnitWrite(unit_reg::kClipLast, unit_reg::kNoClip);
  // CaptureUnit::Capturing requires RGB555 in both kFormat and kMode, this capture bit and the two
  // kControl bits set earlier; with one of them absent it reports false.
  client.UnitWrite(unit_reg::kFormat,
                   Place(unit_reg::kFormatOutput, unit_reg::kFormatOutputRgb555) | Place(unit_reg::kCaptureEnable, 1));
  std::uint32_t bob = Place(unit_reg::kModeOutput, unit_reg::kModeOutputRgb555);
  client.UnitWrite(unit_reg::kMode, s.bob ? bob : bob | Place(unit_reg::kModeWeave, 1));
  for (std::uint32_t r : kOverlaysCleared) client.UnitWrite(r, 0);
  client.UnitWrite(unit_reg::kOverlay11, 0xFFFF);
  // The table writes kContrastLo as well, so SetPicture has to follow it for the caller's contrast
  // to last.
  LoadStandardTable(client, s.pal);
  SetPicture(client, s.contrast, s.brightness, s.colour, control);
  client.Command(kEnable);
  client.Command(kSetCaptureSize, {{kWidth, s.width}, {kHeight, s.height}});
  return handle;
}

// The source rectangle has the size SetUpCapture requests for the same standard, so pal should be
// the value given there. The picture fills a destination of width by height from its origin, and
// arguments not set here keep their CaptureArgs defaults.
EscapeClient::Answer CaptureInto(EscapeClient& client, std::uint32_t buffer, bool pal, std::int32_t width,
                                 std::int32_t height, bool filter) {
  CaptureArgs a;
  a.dibWidth = width;
  a.buffer = buffer;
  a.extRight = pal ? 370 : 320;
  a.extBottom = pal ? 275 : 240;
  a.dstRight = width;
  a.dstBottom = height;
  a.filter = filter ? 1 : 0;
  return SendCapture(client, a);
}

}  // namespace board
