// What a frame of the test picture costs the board at each size, from the capture table's 176 x
// 144 to the largest frame the driver takes (command 4 into a bottom-up RGB555 DIB from the NTSC
// colour bars, weave, with and without the filter), beside a hot memcpy of the same bytes (one
// buffer of the DIB's size into another, the same two buffers every time) in the same run. The
// target: at most 2 times the memcpy at every size, so that the cost of a frame grows with its
// bytes and with nothing else.
// The board runs on the virtual clock, one frame period per capture, so every capture takes a new
// frame (the moving element and the counter change; the rest of the picture stays). Everything is
// measured in the processor time of this thread; each side runs in alternating rounds and reports
// its best, so that a passing load on the machine weighs on all alike.
// Usage: engine_bench [--rounds R] [--bytes N] [--size WxH]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/escape_client.h"
#include "win16/kernel/memory.h"
#include "win16/mmsystem/clock.h"
#include "thread_seconds.h"

namespace {

constexpr double kMicrosPerSecond = 1e6;
constexpr double kTargetRatio = 2.0;
// Each side of a round moves about this many bytes (and at least kMinFrames frames), so that a
// small frame is timed over many.
constexpr double kDefaultRoundBytes = 512.0 * 1024 * 1024;
constexpr int kMinFrames = 20;
constexpr int kWarmUpFrames = 2;

using bench::ThreadSeconds;

struct Size {
  int width, height;
};
// The capture table's QCIF, 320 x 240 and 640 x 480, larger sizes up to 1920 x 1080, and the
// largest frame the driver takes (16 MB in one block of client memory, at the greatest width).
constexpr Size kSizes[] = {{176, 144}, {320, 240}, {640, 480}, {1024, 768}, {1280, 960}, {1920, 1080}, {4094, 2049}};
constexpr int kSizeCount = sizeof kSizes / sizeof kSizes[0];

std::string SizeWord(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

std::size_t FrameBytes(Size size) {
  return std::size_t{board::DibStride(size.width)} * static_cast<std::size_t>(size.height);
}

int FramesOf(Size size, double roundBytes) {
  return std::max(kMinFrames, static_cast<int>(roundBytes / static_cast<double>(FrameBytes(size))));
}

// The board set up for captures of `size` from the NTSC bars, one frame period apart.
class EngineRun {
 public:
  explicit EngineRun(Size size) : client_(hardware_), size_(size) {
    board::CaptureSetUp setUp;
    setUp.width = static_cast<std::uint32_t>(size.width);
    setUp.height = static_cast<std::uint32_t>(size.height);
    if (board::SetUpCapture(client_, setUp) == 0) {
      std::fprintf(stderr, "engine_bench: the board refused the set-up\n");
      std::exit(1);
    }
    dib_ = win16::AllocBlock(static_cast<DWORD>(FrameBytes(size)));
    if (dib_.base == 0) {
      std::fprintf(stderr, "engine_bench: no client block for %s\n", SizeWord(size).c_str());
      std::exit(1);
    }
    frame_ = board::FrameAt(board::Standard::Ntsc, win16::ClockMicros()) + 2;
  }
  ~EngineRun() { win16::FreeBlock(dib_.base); }
  EngineRun(const EngineRun&) = delete;
  EngineRun& operator=(const EngineRun&) = delete;

  // Processor microseconds per frame of `frames` captures, each of the next frame.
  double MicrosPerFrame(int frames, bool filter) {
    // The mappings, for this filter setting's first frame; then the rows that stayed are kept.
    for (int i = 0; i < kWarmUpFrames; ++i) Capture(filter);
    double t0 = ThreadSeconds();
    for (int i = 0; i < frames; ++i) Capture(filter);
    return (ThreadSeconds() - t0) * kMicrosPerSecond / frames;
  }

 private:
  void Capture(bool filter) {
    win16::SetVirtualClock(board::FrameStartMicros(board::Standard::Ntsc, ++frame_));
    if (!board::CaptureInto(client_, dib_.base, false, size_.width, size_.height, filter).ok()) {
      std::fprintf(stderr, "engine_bench: command 4 failed at %s\n", SizeWord(size_).c_str());
      std::exit(1);
    }
  }

  board::Board hardware_;
  board::EscapeClient client_;
  Size size_;
  win16::Block dib_{};
  std::uint64_t frame_ = 0;
};

// Processor microseconds per copy of `frames` memcpy calls of `from` into `to`.
double MemcpyMicros(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& from, int frames) {
  double t0 = ThreadSeconds();
  for (int i = 0; i < frames; ++i) {
    std::memcpy(to.data(), from.data(), to.size());
    asm volatile("" : : "r"(to.data()) : "memory");  // the stores stay
  }
  return (ThreadSeconds() - t0) * kMicrosPerSecond / frames;
}

struct Best {
  double weave = 0, filtered = 0, copy = 0;
};
void Keep(double& best, double micros) { best = best == 0 ? micros : std::min(best, micros); }

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  double roundBytes = kDefaultRoundBytes;
  int only = -1;  // the index of the one size to measure, -1 for all
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--bytes") == 0 && i + 1 < argc) {
      roundBytes = std::max(1.0, std::atof(argv[++i]));
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      std::string word = argv[++i];
      for (int s = 0; s < kSizeCount; ++s) {
        if (word == SizeWord(kSizes[s])) only = s;
      }
      if (only < 0) {
        std::fprintf(stderr, "engine_bench: --size is one of");
        for (Size size : kSizes) std::fprintf(stderr, " %s", SizeWord(size).c_str());
        std::fprintf(stderr, "\n");
        return 2;
      }
    } else {
      std::fprintf(stderr, "usage: engine_bench [--rounds R] [--bytes N] [--size WxH]\n");
      return 2;
    }
  }
  win16::SetClockMode(win16::ClockMode::Virtual);

  Best best[kSizeCount];
  for (int round = 0; round < rounds; ++round) {
    for (int s = 0; s < kSizeCount; ++s) {
      if (only >= 0 && s != only) continue;
      int frames = FramesOf(kSizes[s], roundBytes);
      {
        EngineRun run(kSizes[s]);
        Keep(best[s].weave, run.MicrosPerFrame(frames, false));
        Keep(best[s].filtered, run.MicrosPerFrame(frames, true));
      }
      std::vector<std::uint8_t> from(FrameBytes(kSizes[s]), static_cast<std::uint8_t>(round)), to(from.size());
      MemcpyMicros(to, from, 1);  // both buffers' pages in place
      Keep(best[s].copy, MemcpyMicros(to, from, frames));
    }
  }
  std::printf(
      "RGB555 from the NTSC bars, weave, one thread, best of %d rounds; us per frame, and the ratio to a hot "
      "memcpy of the frame's bytes (target <= %.1f)\n",
      rounds, kTargetRatio);
  std::printf("  %-10s %10s %10s %8s %12s %8s\n", "size", "memcpy", "board", "ratio", "filtered", "ratio");
  for (int s = 0; s < kSizeCount; ++s) {
    if (only >= 0 && s != only) continue;
    const Best& b = best[s];
    std::printf("  %-10s %10.2f %10.2f %8.2f %12.2f %8.2f\n", SizeWord(kSizes[s]).c_str(), b.copy, b.weave,
                b.weave / b.copy, b.filtered, b.filtered / b.copy);
  }
  return 0;
}
