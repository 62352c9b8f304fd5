// Frames per second of the board's capture path through engine command 4 (640 x 480 RGB555 from
// the NTSC colour bars), beside ffmpeg generating and converting a 640 x 480 test picture to
// RGB555 on one thread, in the same run:
//   ffmpeg -f lavfi -i testsrc2=size=640x480:rate=30 -pix_fmt rgb555le -threads 1 -f null -
// The board runs on the virtual clock, one frame period per capture, so every capture decodes a
// new frame. Both sides run in alternating rounds and each reports its best round, so that a
// passing load on the machine weighs on both alike. Usage: board_bench [--frames N] [--rounds R]
// [--no-ffmpeg]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/escape_client.h"
#include "win16/clock.h"
#include "win16/memory.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Variant {
  const char* name;
  bool bob;
  bool filter;
};

double BoardFps(const Variant& v, int frames) {
  board::Board hardware;
  board::EscapeClient client(hardware);
  board::CaptureSetUp setUp;
  setUp.bob = v.bob;
  if (board::SetUpCapture(client, setUp) == 0) {
    std::fprintf(stderr, "board_bench: the board refused the set-up\n");
    std::exit(1);
  }
  win16::Block dib = win16::AllocBlock(640 * 480 * 2);
  std::uint64_t start = win16::ClockMicros();
  std::uint64_t first = board::FrameAt(board::Standard::Ntsc, start) + 2;
  // One warm-up frame prepares the mappings; then every capture takes the next frame.
  win16::SetVirtualClock(board::FrameStartMicros(board::Standard::Ntsc, first));
  board::CaptureInto(client, dib.base, false, 640, 480, v.filter);
  auto t0 = Clock::now();
  for (int i = 1; i <= frames; ++i) {
    win16::SetVirtualClock(board::FrameStartMicros(board::Standard::Ntsc, first + i));
    if (!board::CaptureInto(client, dib.base, false, 640, 480, v.filter).ok()) {
      std::fprintf(stderr, "board_bench: command 4 failed\n");
      std::exit(1);
    }
  }
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  win16::FreeBlock(dib.base);
  return frames / seconds;
}

double FfmpegFps(int frames) {
  std::string command =
      "ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i testsrc2=size=640x480:rate=30 -frames:v " +
      std::to_string(frames) + " -pix_fmt rgb555le -threads 1 -f null - </dev/null";
  auto t0 = Clock::now();
  int status = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  if (status != 0) return -1;
  return frames / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 3000, rounds = 3;
  bool ffmpeg = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--no-ffmpeg") == 0) {
      ffmpeg = false;
    } else {
      std::fprintf(stderr, "usage: board_bench [--frames N] [--rounds R] [--no-ffmpeg]\n");
      return 2;
    }
  }
  if (frames <= 0) frames = 3000;
  if (rounds <= 0) rounds = 3;
  win16::SetClockMode(win16::ClockMode::Virtual);

  if (ffmpeg && std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    std::printf("ffmpeg is not installed: the baseline is skipped (apt-get install ffmpeg)\n");
    ffmpeg = false;
  }
  const Variant variants[] = {{"board command 4, weave", false, false},
                              {"board command 4, bob", true, false},
                              {"board command 4, weave, filtered", false, true}};
  constexpr int kVariants = sizeof variants / sizeof variants[0];
  double baseline = -1, best[kVariants] = {};
  for (int round = 0; round < rounds; ++round) {
    if (ffmpeg) {
      double fps = FfmpegFps(frames);
      if (fps < 0) {
        std::printf("ffmpeg failed: the baseline is skipped\n");
        ffmpeg = false;
      }
      baseline = std::max(baseline, fps);
    }
    for (int v = 0; v < kVariants; ++v) best[v] = std::max(best[v], BoardFps(variants[v], frames));
  }
  std::printf("640 x 480 RGB555, %d frames, one thread, best of %d rounds\n", frames, rounds);
  if (ffmpeg) std::printf("  %-34s %9.0f frames/s\n", "ffmpeg testsrc2 -> rgb555le", baseline);
  for (int v = 0; v < kVariants; ++v) {
    std::printf("  %-34s %9.0f frames/s", variants[v].name, best[v]);
    if (ffmpeg) std::printf("   %.2f x ffmpeg", best[v] / baseline);
    std::printf("\n");
  }
  return 0;
}
