// The file source's cost per captured 640 x 480 frame (decoding, scaling and colour conversion
// into the NTSC raster, the ring, both fields into the board's raster) beside ffmpeg decoding
// the same file on one thread in the same run:
//   ffmpeg -threads 1 -i FILE -f null -
// The source decodes on one thread too, on the virtual clock, so every frame waits for its two
// fields. Both sides run in alternating rounds and each reports its best round. Without --file a
// 10-second 640 x 480 H.264 clip at 30000/1001 frames/s is made with ffmpeg first.
// Usage: file_source_bench [--file PATH] [--rounds R]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/media/file_source.h"
#include "win16/mmsystem/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  std::uint64_t frames = 0;
};

Run SourceRun(const std::string& path, board::Standard standard) {
  Run run;
  auto t0 = Clock::now();
  board::FileSource source;
  board::FileInput file;
  file.path = path;
  if (host::Status started = source.Start(file, standard, 1); !started) {
    std::fprintf(stderr, "file_source_bench: %s: %s\n", path.c_str(), started.error().Message().c_str());
    std::exit(1);
  }
  const board::StandardTiming& t = board::TimingOf(standard);
  board::Raster raster;
  raster.Resize(t.activeWidth, 2 * t.activeLinesPerField);
  for (std::uint64_t n = 0; n == 0 || source.SignalAt(board::FrameStartMicros(standard, n)); ++n) {
    source.LoadFrame(n, raster);
    ++run.frames;
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return run;
}

double FfmpegSeconds(const std::string& path) {
  std::string command =
      "ffmpeg -hide_banner -nostats -loglevel error -threads 1 -i '" + path + "' -f null - </dev/null";
  auto t0 = Clock::now();
  int status = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  return status == 0 ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      path = argv[++i];
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: file_source_bench [--file PATH] [--rounds R]\n");
      return 2;
    }
  }
  bool ffmpeg = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
  bool made = path.empty();
  if (made) {
    if (!ffmpeg) {
      std::fprintf(stderr, "file_source_bench: without --file, ffmpeg makes the clip (apt-get install ffmpeg)\n");
      return 1;
    }
    path = "/tmp/file_source_bench_" + std::to_string(getpid()) + ".mp4";
    std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30000/1001 -t 10 -c:v libx264 "
        "-preset medium -pix_fmt yuv420p '" +
        path + "' </dev/null";
    if (std::system(make.c_str()) != 0) {
      std::fprintf(stderr, "file_source_bench: ffmpeg could not make the clip\n");
      return 1;
    }
  }
  host::Expected<board::FileFacts> facts = board::ProbeFile(path);
  if (!facts) {
    std::fprintf(stderr, "file_source_bench: %s: %s\n", path.c_str(), facts.error().Message().c_str());
    return 1;
  }
  win16::SetClockMode(win16::ClockMode::Virtual);
  board::Standard standard = board::Standard::Ntsc;  // the 640 x 480 raster
  Run best;
  double baseline = -1;
  for (int round = 0; round < rounds; ++round) {
    if (ffmpeg) {
      double s = FfmpegSeconds(path);
      if (s > 0 && (baseline < 0 || s < baseline)) baseline = s;
    }
    Run run = SourceRun(path, standard);
    if (best.frames == 0 || run.seconds < best.seconds) best = run;
  }
  double perFrame = best.seconds * 1000 / static_cast<double>(best.frames);
  std::printf("%s: %dx%d at %d/%d frames/s, %llu frames of 640 x 480 NTSC, one decoding thread, best of %d\n",
              path.c_str(), facts->width, facts->height, facts->rate.num, facts->rate.den,
              static_cast<unsigned long long>(best.frames), rounds);
  std::printf("  %-40s %8.3f ms/frame\n", "file source (decode, scale, convert, ring)", perFrame);
  if (baseline > 0) {
    double ffmpegPerFrame = baseline * 1000 / static_cast<double>(best.frames);
    std::printf("  %-40s %8.3f ms/frame\n", "ffmpeg -threads 1 -i FILE -f null -", ffmpegPerFrame);
    std::printf("  ratio %.2f (the source's cost over decoding alone)\n", perFrame / ffmpegPerFrame);
  }
  if (made) std::remove(path.c_str());
  return 0;
}
