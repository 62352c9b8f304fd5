// The cost of a placeholder frame (DVM_FRAME while a detection of the standard is pending: a
// uniform grey 640 x 480 RGB555 picture written into the client's buffer), beside memset filling
// the same buffer, in the same run. Both run in alternating rounds and each reports its best
// round. The target is a ratio of at most 2. Usage: placeholder_bench [--frames N] [--rounds R]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "capture/single_frame.h"
#include "state/driver_state.h"
#include "driver/startup.h"
#include "win16/mmsystem/clock.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/memory.h"
#include "win16/mmsystem/mmsystem.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr LONG kWidth = 640, kHeight = 480;
constexpr DWORD kSizeImage = kWidth * kHeight * 2;
constexpr double kTargetRatio = 2.0;

// Microseconds per frame of `fill` over `frames` frames.
template <class Fill>
double MicrosPerFrame(int frames, Fill fill) {
  auto t0 = Clock::now();
  for (int i = 0; i < frames; ++i) fill();
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / frames;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 2000, rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--frames") frames = std::max(1, std::atoi(argv[i + 1]));
    if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
  }
  win16::SetClockMode(win16::ClockMode::Virtual);
  if (ModuleEntry() == 0) {
    std::fprintf(stderr, "placeholder_bench: the module's data segment does not start\n");
    return 1;
  }
  // A pending detection whose time has not come: every frame request delivers a placeholder.
  DriverState.CaptureFormat = BITMAPINFOHEADER{40, kWidth, kHeight, 1, 16, BI_RGB, kSizeImage, 0, 0, 0, 0};
  DriverState.DetectInProgress = 1;
  DriverState.OpenDetectPending = 0;
  DriverState.OpenDetectTime = timeGetTime();
  win16::Block header = win16::AllocBlock(sizeof(VIDEOHDR));
  win16::Block data = win16::AllocBlock(kSizeImage);
  auto* hdr = reinterpret_cast<VIDEOHDR*>(header.host);
  hdr->lpData = data.base;
  hdr->dwBufferLength = kSizeImage;

  double best = 1e300, bestMemset = 1e300;
  for (int r = 0; r < rounds; ++r) {
    best = std::min(best, MicrosPerFrame(frames, [&] {
                      if (CaptureSingleFrame(header.base) != DV_ERR_OK) std::exit(1);
                    }));
    bestMemset = std::min(bestMemset, MicrosPerFrame(frames, [&] {
                            std::memset(data.host, static_cast<int>(r), kSizeImage);
                            asm volatile("" : : "r"(data.host) : "memory");  // the stores stay
                          }));
  }
  double ratio = best / bestMemset;
  std::printf("placeholder frame 640x480: %.1f us   memset of the same buffer: %.1f us   ratio %.2f (target <= %.1f)\n",
              best, bestMemset, ratio, kTargetRatio);
  win16::FreeBlock(data.base);
  win16::FreeBlock(header.base);
  return 0;
}
