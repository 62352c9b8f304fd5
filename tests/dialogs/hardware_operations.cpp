/*
 * Turns a flat list of recorded driver escapes into readable operation names by matching the shape
 * of the run at the current position. Operations walks the list once: at each index it tries its
 * patterns in a fixed order, appends one name, and moves on by the length of the run it took. The
 * predicates compare code, selector and register, and Picture also decodes the written values back
 * into settings. A record that no pattern claims is named singly by its code, so the walk still
 * advances and ends.
 */
#include "dialogs/hardware_operations.h"

#include <cstddef>

#include "escape/registers.h"
#include "hw/escape.h"

namespace orvcap_test {

namespace decoder = escape::decoder;
namespace unit = escape::capture_unit;
namespace engine = escape::engine;

namespace {

using orvcap_test::EscapeRecord;

namespace reg = escape::decoder::reg;
namespace unit_reg = escape::capture_unit::reg;
using escape::GetBits;

constexpr DWORD kCaptureModeBob = 9;
constexpr DWORD kPalWindowHeight = 275;
constexpr std::size_t kFilterRegisterCount = 16;

bool IsDecoderWrite(const EscapeRecord& r, BYTE reg) {
  return r.code == decoder::kCode && r.Selector() == decoder::kWrite && r.In(decoder::kRegister) == reg;
}
bool IsUnitWrite(const EscapeRecord& r, DWORD reg) {
  return r.code == unit::kCode && r.Selector() == unit::kWriteRegister && r.In(unit::kRegister) == reg;
}
bool IsCommand(const EscapeRecord& r, DWORD command) { return r.code == engine::kCode && r.Selector() == command; }
BYTE Value(const EscapeRecord& r) { return r.In(decoder::kValue); }

// The decoder writes of DecoderSetPicture starting at `i`, read back into the three settings.
bool Picture(const std::vector<EscapeRecord>& r, std::size_t i, std::string& name) {
  // The length test comes first, so r[i + 4] is never read past the end: with 7 records a run at
  // index 2 just fits, and one at index 3 is refused. The order of the five writes is part of the
  // match.
  if (i + 5 > r.size() || !IsDecoderWrite(r[i], reg::kBright) || !IsDecoderWrite(r[i + 1], reg::kContrastLo) ||
      !IsDecoderWrite(r[i + 2], reg::kSatULo) || !IsDecoderWrite(r[i + 3], reg::kSatVLo) ||
      !IsDecoderWrite(r[i + 4], reg::kControl)) {
    return false;
  }
  BYTE control = Value(r[i + 4]);
  // The control register supplies the ninth bit, and halving undoes the doubled scale: a low byte
  // of 216 with the bit clear gives 108, and a low byte of 0 with it set gives 256 / 2 = 128.
  unsigned contrast = ((GetBits(control, reg::kConMsb) != 0 ? 0x100u : 0u) | Value(r[i + 1])) / 2;
  // The cast wraps the sum to eight bits, so a register byte of 0xFF becomes 127 and 0x00 becomes
  // 128.
  unsigned brightness = static_cast<BYTE>(Value(r[i]) + 0x80);
  unsigned color = ((GetBits(control, reg::kSatUMsb) != 0 ? 0x100u : 0u) | Value(r[i + 2])) / 2;
  name =
      "SetPicture(" + std::to_string(contrast) + "," + std::to_string(brightness) + "," + std::to_string(color) + ")";
  return true;
}

}  // namespace

std::vector<std::string> Operations(const std::vector<EscapeRecord>& r) {
  std::vector<std::string> ops;
  std::size_t i = 0;
  while (i < r.size()) {
    std::string name;
    if (i + 3 <= r.size() && IsDecoderWrite(r[i], reg::kIform) && IsDecoderWrite(r[i + 1], reg::kAdc) &&
        IsDecoderWrite(r[i + 2], reg::kControl)) {
      ops.push_back(GetBits(Value(r[i]), reg::kMuxsel) == reg::kMuxselSVideo ? "SelectInput(S-Video)"
                                                                             : "SelectInput(Composite)");
      i += 3;
    } else if (Picture(r, i, name)) {
      ops.push_back(name);
      i += 5;
    } else if (r[i].code == decoder::kCode && r[i].Selector() == decoder::kRead &&
               r[i].In(decoder::kRegister) == reg::kStatus) {
      ops.push_back("DetectStandard");
      i += 1;
    } else if (IsCommand(r[i], engine::kDisable)) {
      // ApplyVideoStandard: engine off, window (with the filter registers), decoder table,
      // picture, engine on.
      std::size_t end = i + 1;
      std::string standard = "?";
      // Everything up to the enable command belongs to this one operation, so picture or filter
      // writes in between get no names of their own.
      while (end < r.size() && !IsCommand(r[end], engine::kEnable)) {
        if (IsCommand(r[end], engine::kSetWindow)) {
          standard = r[end].In(engine::kHeight) == kPalWindowHeight ? "PAL" : "NTSC";
        }
        ++end;
      }
      ops.push_back("ApplyVideoStandard(" + standard + ")");
      // Steps over the enable command too; if the list ended without one, end already equals the
      // size and the outer loop stops.
      i = end < r.size() ? end + 1 : end;
    } else if (i + 1 < r.size() && IsUnitWrite(r[i], unit_reg::kFormat) && IsUnitWrite(r[i + 1], unit_reg::kMode)) {
      // EngineSetFilters: sixteen register writes, the second of them the capture mode.
      ops.push_back(r[i + 1].In(unit::kValue) == kCaptureModeBob ? "SetFilters(bob)" : "SetFilters(weave)");
      std::size_t n = 0;
      // Takes up to sixteen capture unit escapes whatever their register, and stops early at
      // another code; a seventeenth would be matched afresh.
      while (i < r.size() && n < kFilterRegisterCount && r[i].code == unit::kCode) {
        ++i;
        ++n;
      }
    } else if (IsCommand(r[i], engine::kSetCaptureSize)) {
      ops.push_back("SetCaptureSize(" + std::to_string(r[i].In(engine::kWidth)) + "x" +
                    std::to_string(r[i].In(engine::kHeight)) + ")");
      i += 1;
    } else {
      ops.push_back("escape " + std::to_string(r[i].code));
      i += 1;
    }
  }
  return ops;
}

}  // namespace orvcap_test
