// The built tool writing video to standard output, read by the programs at the other end of the
// pipe: ffmpeg takes the stream, a reader that quits ends the capture, a slow reader makes the
// driver skip and the skips are gaps in the frames' times; a container that must seek is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace {

using orvcap_test::HaveProgram;
using orvcap_test::ReadFile;
using orvcap_test::Shell;
using orvcap_test::TempDir;
using orvcap_test::ToolProcess;

class PipeOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg") || !HaveProgram("bash")) {
      GTEST_SKIP() << "bash, ffprobe and ffmpeg are needed";
    }
  }
  // `capture` (the verb's options) piped into `reader`; the tool's stderr goes to err.txt. What
  // the shell prints: the tool's exit status, then the reader's.
  std::string Pipe(const std::string& capture, const std::string& reader) {
    return Run(Tool(capture) + " 2>err.txt | " + reader + "; echo ${PIPESTATUS[0]} ${PIPESTATUS[1]}");
  }
  // The tool's command line for `capture` to standard output.
  std::string Tool(const std::string& capture) {
    return std::string(ORVCAP_BIN_DIR) + "/orvcap --registry '" + dir_.File("registry.reg") + "' --driver '" +
           ORVCAP_BIN_DIR + "/orvcap.drv' capture -o - " + capture;
  }
  // What a bash script run in the test's folder prints.
  std::string Run(const std::string& script) {
    orvcap_test::WriteFile(dir_.File("pipe.sh"), "cd '" + dir_.Path().string() + "' && " + script + "\n");
    return Shell("bash '" + dir_.File("pipe.sh") + "'");
  }
  std::string Err() { return ReadFile(dir_.File("err.txt")); }
  std::string Probe(const std::string& name, const std::string& what) {
    return Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries " + what +
                 " -of default=nokey=1:noprint_wrappers=1 '" + dir_.File(name) + "'");
  }
  TempDir dir_;
};

TEST_F(PipeOutput, FfmpegReadsTheStreamAndTheSummaryGoesToStderr) {
  ASSERT_EQ(Pipe("--seconds 2 --fast", "ffmpeg -v error -y -i - out.mp4"), "0 0\n") << Err();
  EXPECT_EQ(Probe("out.mp4", "stream=codec_name,width,height,nb_read_frames"), "h264\n176\n144\n30\n");
  EXPECT_NE(Err().find("frames captured:  30"), std::string::npos) << Err();
  // Standard output holds the video alone: NUT's file id first, rawvideo RGB555 inside.
  ASSERT_EQ(Pipe("--frames 3 --fast", "cat > raw.nut"), "0 0\n") << Err();
  EXPECT_EQ(ReadFile(dir_.File("raw.nut")).rfind("nut/multimedia container", 0), 0u);
  EXPECT_EQ(Probe("raw.nut", "stream=codec_name,pix_fmt,nb_read_frames"), "rawvideo\nrgb555le\n3\n");
}

// Standard output on a file that holds something already, written on from where it stands.
TEST_F(PipeOutput, StandardOutputOnAFileAlreadyWrittenKeepsWhatItHeld) {
  ASSERT_EQ(Run(Tool("--frames 2 --fast") + " 2>err.txt > first.nut; echo $?"), "0\n") << Err();
  const std::string first = ReadFile(dir_.File("first.nut"));
  ASSERT_EQ(Run("{ printf 'held before\\n'; " + Tool("--frames 2 --fast") + " 2>err.txt; } > kept.nut; echo $?"), "0\n")
      << Err();
  const std::string kept = ReadFile(dir_.File("kept.nut"));
  EXPECT_EQ(kept.rfind("held before\n", 0), 0u);
  EXPECT_EQ(kept.size(), first.size() + 12);
}

// A container that fills in its header once the frames are in cannot be written as a stream: it
// is refused before the first frame, whatever standard output is (a pipe, or a file it is written
// to as a stream), and the containers that stream are named; those take the pipe.
TEST_F(PipeOutput, AContainerThatMustSeekIsRefusedAndTheStreamingOnesArePiped) {
  struct Case {
    std::string options;
    std::string into;       // what standard output goes to
    const char* container;  // refused, named in the error; nullptr: piped
  };
  const Case cases[] = {
      {"--format avi", "| cat > out", "avi"},
      {"--format avi", "> out", "avi"},
      {"--format avi --codec ffv1", "| cat > out", "avi"},
      {"--format mov", "| cat > out", "mov"},
      {"--format mp4 --codec h264", "| cat > out", "mp4"},
      {"--format nut", "| cat > out", nullptr},
      {"--format matroska --codec ffv1", "| cat > out", nullptr},
      {"--format mpegts --codec mpeg4", "| cat > out", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " " + c.into);
    const std::string status =
        Run(Tool("--frames 3 --fast " + c.options) + " 2>err.txt " + c.into + "; echo ${PIPESTATUS[0]}");
    if (c.container != nullptr) {
      EXPECT_EQ(status, "1\n") << Err();
      EXPECT_EQ(Err().substr(Err().find("orvcap: cannot")),
                std::string("orvcap: cannot write standard output: ") + c.container +
                    " must seek back in its file, which a stream cannot; give --format nut, matroska or mpegts\n");
      EXPECT_EQ(ReadFile(dir_.File("out")), "");
    } else {
      EXPECT_EQ(status, "0\n") << Err();
      // MPEG-TS lists its stream again under its program.
      EXPECT_EQ(Probe("out", "stream=nb_read_frames").substr(0, 2), "3\n");
    }
  }
}

TEST_F(PipeOutput, AReaderThatQuitsEndsTheCaptureWithANoteAndExitZero) {
  EXPECT_EQ(Pipe("--seconds 60 --fast", "head -c 1000 > /dev/null"), "0 0\n") << Err();
  EXPECT_NE(Err().find("note: the reader of the output closed it: the capture ended after"), std::string::npos)
      << Err();
  EXPECT_EQ(Err().find("frames captured"), std::string::npos) << Err();
}

constexpr int kRate = 30;

// The frames' times in periods of `rate`, as ffprobe reads them in seconds.
std::vector<long> PacketTimes(const std::string& text, int rate) {
  std::vector<long> times;
  std::istringstream in(text);
  for (double t; in >> t;) times.push_back(std::lround(t * rate));
  return times;
}

long NumberAfter(const std::string& text, const std::string& label) {
  std::size_t at = text.find(label);
  return at == std::string::npos ? -1 : std::stol(text.substr(at + label.size()));
}

TEST_F(PipeOutput, FramesSkippedForASlowReaderAreGapsInTheFramesTimes) {
  // One buffer, frames of 600 kB and a reader that starts a second late: the driver skips.
  ASSERT_EQ(Pipe("--frames 20 --buffers 1 --rate " + std::to_string(kRate) + " --size 640x480 --format nut",
                 "(sleep 1; cat > gap.nut)"),
            "0 0\n")
      << Err();
  const long skipped = NumberAfter(Err(), "frames skipped:");
  ASSERT_GT(skipped, 0) << Err();
  std::vector<long> times = PacketTimes(Probe("gap.nut", "packet=pts_time"), kRate);
  ASSERT_EQ(times.size(), 20u);
  EXPECT_EQ(times.front(), 0);
  for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GT(times[i], times[i - 1]) << "frame " << i;
  // Every frame skipped before the last one is one period of the file without a picture; the
  // stream may still skip one or two between the last frame and its stop, which no file shows.
  EXPECT_LE(times.back(), 19 + skipped);
  EXPECT_GE(times.back(), 19 + skipped - 2);
}

// Standard output on a terminal takes no video: the capture is refused in one line before the
// driver loads, and the terminal shows nothing else; off a terminal the same command writes.
TEST_F(PipeOutput, StandardOutputOnATerminalIsRefusedInOneLine) {
  ToolProcess tool(dir_.Path().string());
  const std::vector<std::string> args = {"--registry", dir_.File("registry.reg"),
                                         "--driver",   std::string(ORVCAP_BIN_DIR) + "/orvcap.drv",
                                         "capture",    "-o",
                                         "-",          "--frames",
                                         "3",          "--fast"};
  ASSERT_TRUE(tool.Start(ORVCAP_BIN_DIR "/orvcap", args, {.terminal = true}));
  EXPECT_EQ(tool.Wait(std::chrono::seconds(60)), 2);
  std::string shown = tool.Output();
  std::erase(shown, '\r');  // the terminal ends its lines with CR LF
  EXPECT_EQ(shown, "orvcap: standard output is a terminal: give -o FILE or pipe it (try --help)\n");
  ASSERT_EQ(Pipe("--frames 3 --fast", "cat > off-terminal.nut"), "0 0\n") << Err();
  EXPECT_EQ(Probe("off-terminal.nut", "stream=nb_read_frames"), "3\n");
}

}  // namespace
