/*
 * Adds the fields of one driver escape to a trace line. DescribeEscape() picks the packet layout
 * by the escape code and checks the buffer sizes, and one function per layout then reads the
 * fields. What the caller sent is traced even when the call fails; what the driver answered is
 * traced only on success, because the output has no meaning otherwise.
 */
#include "board/escape_trace.h"

#include <array>
#include <string_view>

#include "escape/packets.h"

namespace board {
namespace {

using Bytes = std::span<const std::uint8_t>;

// A rectangle carried as left, right, top, bottom, traced in RECT order.
void Rectangle(win16::TraceLine& line, std::string_view name, Bytes in, const escape::RectField& rect) {
  // Read as signed, so that a rectangle reaching left of or above the origin shows negative
  // numbers and not huge ones.
  std::array<std::int64_t, 4> ltrb{escape::GetSigned(in, rect.left), escape::GetSigned(in, rect.top),
                                   escape::GetSigned(in, rect.right), escape::GetSigned(in, rect.bottom)};
  line.Ints(name, ltrb);
}

void DecoderFields(win16::TraceLine& line, Bytes in, Bytes out, bool success) {
  using namespace escape::decoder;
  std::uint32_t operation = escape::Get(in, kOperation);
  line.Arg("operation", operation)
      .Arg("address", escape::Get(in, kAddress))
      .Arg("length", escape::Get(in, kLength))
      .Arg("register", escape::Get(in, kRegister))
      .Arg("value", escape::Get(in, kValue));
  if (!success) return;
  // Reads and probes answer in the same reply field, so the operation decides the name it is
  // traced under. A write adds nothing here.
  if (operation == kRead) line.Arg("data", escape::Get(out, kReply));
  if (operation == kProbe) line.Arg("present", escape::Get(out, kReply));
}

void DisplayInfoFields(win16::TraceLine& line, Bytes in, Bytes out, bool success) {
  using namespace escape::display_info;
  line.Arg("size", escape::Get(in, kSize));
  if (success) line.Arg("vendorKey", escape::GetText(out, kVendorKey));
}

void UnitFields(win16::TraceLine& line, Bytes in, Bytes out, bool success) {
  using namespace escape::capture_unit;
  std::uint32_t operation = escape::Get(in, kOperation);
  line.Arg("size", escape::Get(in, kSize))
      .Arg("operation", operation)
      .Arg("register", escape::Get(in, kRegister))
      .Arg("value", escape::Get(in, kValue));
  // An acquire has no handle to send: its handle is in the output and exists only on success. The
  // other operations name their handle in the input.
  if (operation != kAcquire) {
    line.Arg("handle", escape::Get(in, kHandle));
  } else if (success) {
    line.Arg("handle", escape::Get(out, kHandle));
  }
}

void EngineFields(win16::TraceLine& line, Bytes in, Bytes out, bool success) {
  using namespace escape::engine;
  std::uint32_t command = escape::Get(in, kCommand);
  line.Arg("command", command);
  // The command decides which fields of the shared packet mean anything. A command without a case
  // is traced by its number alone.
  switch (command) {
    case kSetWindow:
      line.Arg("width", escape::Get(in, kWidth)).Arg("height", escape::Get(in, kHeight));
      // The driver may place the window as it sees fit, so the result is traced beside the size
      // asked for.
      if (success) {
        line.Arg("windowBase", escape::Get(out, kOutBase))
            .Arg("windowWidth", escape::Get(out, kOutWidth))
            .Arg("windowHeight", escape::Get(out, kOutHeight))
            .Arg("windowPitch", escape::Get(out, kOutPitch));
      }
      break;
    case kCaptureFrame:
      line.Arg("width", escape::GetSigned(in, kDibWidth)).Arg("buffer", escape::Get(in, kBuffer));
      Rectangle(line, "extin", in, kExternalIn);
      Rectangle(line, "dest", in, kDestination);
      line.Arg("destBits", escape::Get(in, kDstBits))
          .Arg("sourceBits", escape::Get(in, kSrcBits))
          .Arg("bottomUp", escape::Get(in, kBottomUp))
          .Arg("pal", escape::Get(in, kPalFlag))
          .Arg("filter", escape::GetSigned(in, kFilter))
          .Arg("bob", escape::GetSigned(in, kBob));
      if (success) line.Arg("captureTime", escape::Get(out, kOutTime));
      break;
    case kStreamStart:
      line.Arg("pal", escape::Get(in, kPalFlag));
      break;
    case kStreamTime:
      // This command has no arguments to trace; the time is its answer.
      if (success) line.Arg("streamTime", escape::Get(out, kOutTime));
      break;
    case kSetCaptureSize:
      line.Arg("width", escape::Get(in, kWidth)).Arg("height", escape::Get(in, kHeight));
      break;
    default:
      break;
  }
}

}  // namespace

void DescribeEscape(win16::TraceLine& line, INT16 code, Bytes in, Bytes out, INT16 result) {
  bool success = escape::Succeeded(result);
  // Both buffers must hold the whole packet, since the fields are read at fixed offsets. A shorter
  // one adds no fields, and neither does an unknown code.
  auto fits = [&](std::size_t size) { return in.size() >= size && out.size() >= size; };
  switch (code) {
    case escape::decoder::kCode:
      if (fits(escape::decoder::kPacketSize)) DecoderFields(line, in, out, success);
      break;
    case escape::display_info::kCode:
      if (fits(escape::display_info::kPacketSize)) DisplayInfoFields(line, in, out, success);
      break;
    case escape::capture_unit::kCode:
      if (fits(escape::capture_unit::kPacketSize)) UnitFields(line, in, out, success);
      break;
    case escape::engine::kCode:
      if (fits(escape::engine::kPacketSize)) EngineFields(line, in, out, success);
      break;
    default:
      break;
  }
}

}  // namespace board
