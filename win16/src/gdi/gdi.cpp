/*
 * Hands out one screen DC at a time and passes Escape calls made on it to the installed display
 * driver. The handle lives in one mutex-guarded state, which GetDC fills, ReleaseDC clears and
 * Escape checks. Every call is traced, refused ones too.
 */
#include "win16/gdi/gdi.h"

#include <mutex>
#include <span>

#include "kernel/platform_parts.h"
#include "win16/gdi/display_driver.h"
#include "win16/kernel/trace.h"

namespace {

constexpr HWND kScreenWindow = 0;
constexpr HDC kFirstScreenDC = 0x0A10;  // handle values step by 4 from here, skipping 0
constexpr HDC kScreenDCStep = 4;

// last survives ReleaseDC, so the next handle differs from the one just released: after 0x0A10
// comes 0x0A14, and releasing 0x0A10 again returns 0.
struct ScreenDCState {
  std::mutex mutex;
  HDC out = 0;   // the screen DC handed out, 0 while none is
  HDC last = 0;  // the value handed out last
};

ScreenDCState& screen() {
  static ScreenDCState s;
  return s;
}

bool IsScreenDCOut(HDC hdc) {
  ScreenDCState& s = screen();
  std::lock_guard lock(s.mutex);
  return hdc != 0 && hdc == s.out;
}

}  // namespace

void win16::detail::ResetScreenDC() {
  ScreenDCState& s = screen();
  std::lock_guard lock(s.mutex);
  s.out = 0;
  s.last = 0;
}

HDC GetDC(HWND hwnd) {
  HDC hdc = 0;
  if (hwnd == kScreenWindow) {
    ScreenDCState& s = screen();
    std::lock_guard lock(s.mutex);
    if (s.out == 0) {
      s.last = s.last == 0 ? kFirstScreenDC : static_cast<HDC>(s.last + kScreenDCStep);
      // The sum can wrap to 0, which means no DC, so the sequence starts over.
      if (s.last == 0) s.last = kFirstScreenDC;
      s.out = s.last;
      hdc = s.out;
    }
  }
  win16::TraceLine("GetDC").Arg("hwnd", hwnd).Result(hdc);
  return hdc;
}

int ReleaseDC(HWND hwnd, HDC hdc) {
  int result = 0;
  if (hwnd == kScreenWindow) {
    ScreenDCState& s = screen();
    std::lock_guard lock(s.mutex);
    if (hdc != 0 && hdc == s.out) {
      s.out = 0;
      result = 1;
    }
  }
  win16::TraceLine("ReleaseDC").Arg("hwnd", hwnd).Arg("hdc", hdc).Result(result);
  return result;
}

INT16 Escape(HDC hdc, INT16 code, INT16 cbInput, const void* in, void* out) {
  win16::TraceLine line("Escape");
  line.Arg("hdc", hdc).Arg("code", code).Arg("cbInput", cbInput);

  INT16 result = 0;
  std::span<const std::uint8_t> input;
  std::span<std::uint8_t> output;
  win16::DisplayDriver* driver = win16::InstalledDisplayDriver();
  // No packet at all is fine with null pointers; a packet needs both buffers, as cbInput is taken
  // as the size of each.
  bool packetsUsable = cbInput >= 0 && (cbInput == 0 || (in != nullptr && out != nullptr));
  if (packetsUsable) {
    auto size = static_cast<std::size_t>(cbInput);
    input = {static_cast<const std::uint8_t*>(in), size};
    output = {static_cast<std::uint8_t*>(out), size};
  }
  // IsScreenDCOut has released the mutex by the time the driver runs, so the driver may itself
  // call GetDC or ReleaseDC without a deadlock.
  if (driver != nullptr && packetsUsable && IsScreenDCOut(hdc)) {
    result = driver->Escape(code, input, output);
  }

  // Traced after the driver ran, so that out shows what it wrote; both spans are empty when the
  // packets were not usable.
  line.Hex("in", input).Hex("out", output);
  if (driver != nullptr && win16::TraceEnabled()) driver->DescribeEscape(line, code, input, output, result);
  line.Result(result);
  return result;
}
