/*
 * Adds readable fields to the trace line of a driver escape by picking values out of its raw
 * request and reply buffers. The escape code selects the layout, and the operation or command
 * inside the request selects the fields. Reply values are traced only after success, because
 * otherwise the buffer need not hold an answer.
 */
#include "escape_fields.h"

#include <array>
#include <string_view>

namespace win16 {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Layouts as the capture driver sends them: decoder transfer, display information, capture unit,
// engine command.
constexpr INT16 kDecoderCode = 10004, kDisplayInfoCode = 10006, kUnitCode = 10010, kEngineCode = 10040;
constexpr std::size_t kDecoderSize = 288, kDisplayInfoSize = 100, kUnitSize = 36, kEngineSize = 108;
constexpr DWORD kDecoderReadOp = 0, kDecoderProbeOp = 4;
constexpr DWORD kUnitAcquireOp = 2;
constexpr DWORD kSetWindowCmd = 3, kCaptureFrameCmd = 4, kStreamStartCmd = 9, kStreamTimeCmd = 10,
                kCaptureSizeCmd = 11;
constexpr std::size_t kVendorKeyOffset = 64, kVendorKeySize = 36;

DWORD U32(Bytes b, std::size_t offset) {
  // Reads the lowest byte first. Each byte is widened before its shift, so a top byte of 0x80 or
  // more does not overflow a signed int. The offset is not checked here; AddEscapeFields has
  // tested the size.
  return DWORD{b[offset]} | DWORD{b[offset + 1]} << 8 | DWORD{b[offset + 2]} << 16 |
         DWORD{b[offset + 3]} << 24;
}
WORD U16(Bytes b, std::size_t offset) { return static_cast<WORD>(b[offset] | b[offset + 1] << 8); }
// Goes through the signed 32-bit type, so that 0xFFFFFFFF is traced as -1 and not as 4294967295.
std::int64_t I32(Bytes b, std::size_t offset) { return static_cast<LONG>(U32(b, offset)); }

// A rectangle sent as left, right, top, bottom, traced in RECT order.
void Rectangle(TraceLine& line, std::string_view name, Bytes in, std::size_t offset) {
  // Sent values 10, 200, 20, 100 mean left, right, top, bottom and are traced as 10, 20, 200, 100.
  std::array<std::int64_t, 4> rect{I32(in, offset), I32(in, offset + 8), I32(in, offset + 4),
                                   I32(in, offset + 12)};
  line.Ints(name, rect);
}

void DecoderFields(TraceLine& line, Bytes in, Bytes out, bool success) {
  DWORD operation = U32(in, 8);
  line.Arg("operation", operation).Arg("address", U16(in, 12)).Arg("length", in[14])
      .Arg("register", in[15]).Arg("value", in[16]);
  if (!success) return;
  // The reply puts its byte at offset 15, where the request holds the register number.
  if (operation == kDecoderReadOp) line.Arg("data", out[15]);
  if (operation == kDecoderProbeOp) line.Arg("present", out[15]);
}

void DisplayInfoFields(TraceLine& line, Bytes in, Bytes out, bool success) {
  line.Arg("size", U32(in, 0));
  if (!success) return;
  // The key may fill its field without a terminating zero, so the scan is bounded. The field ends
  // at 64 + 36 = 100, exactly the minimum size tested for this layout.
  std::size_t length = 0;
  while (length < kVendorKeySize && out[kVendorKeyOffset + length] != 0) ++length;
  line.Arg("vendorKey", std::string_view(reinterpret_cast<const char*>(out.data()) + kVendorKeyOffset, length));
}

void UnitFields(TraceLine& line, Bytes in, Bytes out, bool success) {
  DWORD operation = U32(in, 8);
  line.Arg("size", U32(in, 0)).Arg("operation", operation).Arg("register", U32(in, 12))
      .Arg("value", U32(in, 16));
  // Acquiring is what produces the handle, so it is read from the reply; the other operations pass
  // an existing handle in the request.
  if (operation != kUnitAcquireOp) {
    line.Arg("handle", U32(in, 20));
  } else if (success) {
    line.Arg("handle", U32(out, 20));
  }
}

void EngineFields(TraceLine& line, Bytes in, Bytes out, bool success) {
  // The command number is traced even when it is unknown, in which case it is the only field.
  DWORD command = U32(in, 8);
  line.Arg("command", command);
  switch (command) {
    case kSetWindowCmd:
      line.Arg("width", U32(in, 12)).Arg("height", U32(in, 16));
      if (success) {
        line.Arg("windowBase", U32(out, 88)).Arg("windowWidth", U32(out, 92))
            .Arg("windowHeight", U32(out, 96)).Arg("windowPitch", U32(out, 100));
      }
      break;
    case kCaptureFrameCmd:
      line.Arg("width", I32(in, 20)).Arg("buffer", U32(in, 24));
      Rectangle(line, "extin", in, 28);
      Rectangle(line, "dest", in, 44);
      line.Arg("destBits", U32(in, 60)).Arg("sourceBits", U32(in, 64)).Arg("bottomUp", U32(in, 68))
          .Arg("pal", U32(in, 72)).Arg("filter", I32(in, 76)).Arg("bob", I32(in, 80));
      if (success) line.Arg("captureTime", U32(out, 104));
      break;
    case kStreamStartCmd:
      line.Arg("pal", U32(in, 72));
      break;
    case kStreamTimeCmd:
      if (success) line.Arg("streamTime", U32(out, 104));
      break;
    case kCaptureSizeCmd:
      line.Arg("width", U32(in, 12)).Arg("height", U32(in, 16));
      break;
    default:
      break;
  }
}

}  // namespace

void AddEscapeFields(TraceLine& line, INT16 code, Bytes in, Bytes out, INT16 result) {
  bool success = result > 0;
  // Both buffers must hold the full layout, as the field functions read fixed offsets without
  // checks. The engine time at offset 104, for example, takes 4 bytes and ends at 108. A shorter
  // buffer adds no fields.
  auto fits = [&](std::size_t size) { return in.size() >= size && out.size() >= size; };
  switch (code) {
    case kDecoderCode:
      if (fits(kDecoderSize)) DecoderFields(line, in, out, success);
      break;
    case kDisplayInfoCode:
      if (fits(kDisplayInfoSize)) DisplayInfoFields(line, in, out, success);
      break;
    case kUnitCode:
      if (fits(kUnitSize)) UnitFields(line, in, out, success);
      break;
    case kEngineCode:
      if (fits(kEngineSize)) EngineFields(line, in, out, success);
      break;
    default:
      break;
  }
}

}  // namespace win16
