// What a frame costs the board at 40 x 30, 176 x 144 and 640 x 480 (command 4 into an RGB555
// DIB from the NTSC colour bars: weave, bob, weave filtered), beside ffmpeg generating and
// converting a test picture of the same size to RGB555 on one thread, writing to a null output:
//   ffmpeg -f lavfi -i testsrc2=size=WxH:rate=30 -pix_fmt rgb555le -threads 1 -f null -
// and beside the tool's whole path writing its AVI to /dev/null:
//   orvcap capture --fast --frames N --size WxH -o /dev/null
// The board runs on the virtual clock, one frame period per capture, so every capture decodes a
// new frame. With ffmpeg installed the board also captures a 640 x 480 clip that changes all over
// every frame (testsrc2 in H.264, made first, played in a loop; or --file PATH), weave filtered.
// Everything is measured in processor time (user and system), so that other work on the machine
// does not count: the board in its capturing thread (a file's decoding thread, which
// file_source_bench measures, is left out), the processes as a whole and per frame beyond the
// first (the difference between the best runs of N frames and of one, which leaves out start-up).
// Every side runs in alternating rounds and reports its best, so that a passing load on the
// machine weighs on all alike.
// Usage: board_bench [--frames N] [--rounds R] [--size WxH] [--file PATH] [--no-processes]
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "board/board.h"
#include "board/escape_client.h"
#include "win16/mmsystem/clock.h"
#include "win16/kernel/memory.h"
#include "thread_seconds.h"

namespace {

constexpr double kMicrosPerSecond = 1e6;

using bench::ThreadSeconds;

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{40, 30}, {176, 144}, {640, 480}};
constexpr int kSizeCount = sizeof kSizes / sizeof kSizes[0];

struct Variant {
  const char* name;
  bool bob;
  bool filter;
  bool file;  // the clip on the input instead of the bars
};
constexpr Variant kVariants[] = {{"board command 4, weave", false, false, false},
                                 {"board command 4, bob", true, false, false},
                                 {"board command 4, weave, filtered", false, true, false},
                                 {"board command 4, file, weave, filtered", false, true, true}};
constexpr int kVariantCount = sizeof kVariants / sizeof kVariants[0];

// The clip's length: ten seconds of NTSC frames.
constexpr int kClipFrames = 300;

double BoardMicrosPerFrame(const Variant& v, Size size, int frames, const std::string& clip) {
  board::Board hardware;
  board::EscapeClient client(hardware);
  if (v.file) {
    hardware.SetSource(board::Input::Composite, {board::Picture::File, board::Standard::Ntsc,
                                                 board::FileInput{clip, true, board::Fit::Aspect, true}});
  }
  board::CaptureSetUp setUp;
  setUp.bob = v.bob;
  setUp.width = static_cast<std::uint32_t>(size.width);
  setUp.height = static_cast<std::uint32_t>(size.height);
  if (board::SetUpCapture(client, setUp) == 0) {
    std::fprintf(stderr, "board_bench: the board refused the set-up\n");
    std::exit(1);
  }
  win16::Block dib = win16::AllocBlock(board::DibStride(size.width) * static_cast<DWORD>(size.height));
  std::uint64_t start = win16::ClockMicros();
  std::uint64_t first = board::FrameAt(board::Standard::Ntsc, start) + 2;
  // One warm-up frame prepares the mappings; then every capture takes the next frame.
  win16::SetVirtualClock(board::FrameStartMicros(board::Standard::Ntsc, first));
  board::CaptureInto(client, dib.base, false, size.width, size.height, v.filter);
  double t0 = ThreadSeconds();
  for (int i = 1; i <= frames; ++i) {
    win16::SetVirtualClock(board::FrameStartMicros(board::Standard::Ntsc, first + i));
    if (!board::CaptureInto(client, dib.base, false, size.width, size.height, v.filter).ok()) {
      std::fprintf(stderr, "board_bench: command 4 failed\n");
      std::exit(1);
    }
  }
  double seconds = ThreadSeconds() - t0;
  win16::FreeBlock(dib.base);
  return seconds * kMicrosPerSecond / frames;
}

// Processor seconds the children have used so far.
double ChildSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / kMicrosPerSecond; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor seconds of one run of `command`, negative when it fails.
double RunSeconds(const std::string& command) {
  double before = ChildSeconds();
  int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
  if (status != 0) return -1;
  return ChildSeconds() - before;
}

std::string MakeClipCommand(const std::string& path) {
  return "ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=30000/1001 -frames:v " +
         std::to_string(kClipFrames) + " -c:v libx264 -preset medium -pix_fmt yuv420p '" + path + "' </dev/null";
}

std::string SizeWord(Size size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

std::string FfmpegCommand(Size size, int frames) {
  return "ffmpeg -hide_banner -nostats -loglevel error -f lavfi -i testsrc2=size=" + SizeWord(size) +
         ":rate=30 -frames:v " + std::to_string(frames) + " -pix_fmt rgb555le -threads 1 -f null -";
}

std::string ToolCommand(const std::string& tool, Size size, int frames) {
  return tool + " capture --fast --frames " + std::to_string(frames) + " --size " + SizeWord(size) + " -o /dev/null";
}

// A process's best runs over the rounds, of all the frames and of one; its cost per frame in all
// and per frame beyond the first.
struct ProcessCost {
  double allSeconds = -1, oneSeconds = -1;
  int frames = 0;
  bool ok() const { return allSeconds > 0 && oneSeconds > 0; }
  double TotalMicros() const { return allSeconds * kMicrosPerSecond / frames; }
  double MarginalMicros() const { return std::max(allSeconds - oneSeconds, 0.0) * kMicrosPerSecond / (frames - 1); }
};

void MeasureProcess(ProcessCost& best, const std::string& many, const std::string& one, int frames) {
  double all = RunSeconds(many), single = RunSeconds(one);
  if (all < 0 || single < 0) return;
  best.frames = frames;
  best.allSeconds = best.allSeconds < 0 ? all : std::min(best.allSeconds, all);
  best.oneSeconds = best.oneSeconds < 0 ? single : std::min(best.oneSeconds, single);
}

// The tool built beside this benchmark.
std::string ToolPath(const char* argv0) {
  std::string self(argv0);
  std::size_t slash = self.rfind('/');
  std::string tool = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/orvcap";
  return access(tool.c_str(), X_OK) == 0 ? tool : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 900, rounds = 3;
  bool processes = true;
  int only = -1;  // the index of the one size to measure, -1 for all
  std::string clip;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      frames = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      std::string word = argv[++i];
      for (int s = 0; s < kSizeCount; ++s) {
        if (word == SizeWord(kSizes[s])) only = s;
      }
      if (only < 0) {
        std::fprintf(stderr, "board_bench: --size is one of 40x30, 176x144, 640x480\n");
        return 2;
      }
    } else if (std::strcmp(argv[i], "--file") == 0 && i + 1 < argc) {
      clip = argv[++i];
    } else if (std::strcmp(argv[i], "--no-processes") == 0) {
      processes = false;
    } else {
      std::fprintf(stderr,
                   "usage: board_bench [--frames N] [--rounds R] [--size WxH] [--file PATH] [--no-processes]\n");
      return 2;
    }
  }
  if (frames <= 1) frames = 900;
  if (rounds <= 0) rounds = 3;
  win16::SetClockMode(win16::ClockMode::Virtual);

  bool haveFfmpeg = std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
  bool ffmpeg = processes && haveFfmpeg;
  if (processes && !haveFfmpeg)
    std::printf("ffmpeg is not installed: the baseline is skipped (apt-get install ffmpeg)\n");
  bool madeClip = clip.empty() && haveFfmpeg;
  if (madeClip) {
    clip = "/tmp/board_bench_" + std::to_string(getpid()) + ".mp4";
    if (std::system(MakeClipCommand(clip).c_str()) != 0) {
      std::printf("ffmpeg could not make the clip: the file source is skipped\n");
      std::remove(clip.c_str());
      clip.clear();
      madeClip = false;
    }
  }
  std::string tool = processes ? ToolPath(argv[0]) : std::string();
  if (processes && tool.empty()) std::printf("no orvcap beside the benchmark: the tool's path is skipped\n");

  double board[kSizeCount][kVariantCount] = {};
  ProcessCost baseline[kSizeCount], whole[kSizeCount];
  for (int round = 0; round < rounds; ++round) {
    for (int s = 0; s < kSizeCount; ++s) {
      if (only >= 0 && s != only) continue;
      if (ffmpeg) {
        MeasureProcess(baseline[s], FfmpegCommand(kSizes[s], frames), FfmpegCommand(kSizes[s], 1), frames);
      }
      if (!tool.empty()) {
        MeasureProcess(whole[s], ToolCommand(tool, kSizes[s], frames), ToolCommand(tool, kSizes[s], 1), frames);
      }
      for (int v = 0; v < kVariantCount; ++v) {
        if (kVariants[v].file && clip.empty()) continue;
        double micros = BoardMicrosPerFrame(kVariants[v], kSizes[s], frames, clip);
        board[s][v] = board[s][v] == 0 ? micros : std::min(board[s][v], micros);
      }
    }
  }
  std::printf(
      "RGB555 from the NTSC bars, %d frames, one thread, best of %d rounds; us per frame, and ffmpeg's "
      "cost over ours\n",
      frames, rounds);
  for (int s = 0; s < kSizeCount; ++s) {
    if (only >= 0 && s != only) continue;
    const ProcessCost& base = baseline[s];
    std::printf("%d x %d\n", kSizes[s].width, kSizes[s].height);
    if (base.ok()) {
      std::printf("  %-36s %9.2f us/frame in all, %9.2f beyond the first\n", "ffmpeg testsrc2 -> rgb555le, null",
                  base.TotalMicros(), base.MarginalMicros());
    }
    for (int v = 0; v < kVariantCount; ++v) {
      if (board[s][v] == 0) continue;
      std::printf("  %-36s %9.2f us/frame", kVariants[v].name, board[s][v]);
      if (base.ok()) std::printf("   %6.2f x ffmpeg (beyond the first)", base.MarginalMicros() / board[s][v]);
      std::printf("\n");
    }
    if (whole[s].ok()) {
      std::printf("  %-36s %9.2f us/frame in all, %9.2f beyond the first", "orvcap capture --fast -o /dev/null",
                  whole[s].TotalMicros(), whole[s].MarginalMicros());
      if (base.ok()) {
        std::printf("   %.2f x ffmpeg in all, %.2f x beyond the first", base.TotalMicros() / whole[s].TotalMicros(),
                    base.MarginalMicros() / whole[s].MarginalMicros());
      }
      std::printf("\n");
    }
  }
  if (madeClip) std::remove(clip.c_str());
  return 0;
}
