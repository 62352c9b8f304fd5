// What the capture verb's files hold for the players that read them, as ffprobe reads them: the
// pixel format an encoder is given (by default the one players take), the frame rate the file
// gives in each container, the frames' times on that rate's grid, and an encoder's log kept off
// the terminal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/library_leaks.h"
#include "support/platform_scope.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvcap_test::HaveProgram;
using orvcap_test::Shell;

// Whether this ffmpeg has the encoder `name`.
bool HaveEncoder(const std::string& name) {
  return Shell("ffmpeg -hide_banner -h encoder=" + name + " 2>/dev/null").find("Encoder " + name) != std::string::npos;
}

class OutputFormats : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "ffprobe and ffmpeg are needed";
    dir_ = folder_.Path().string();
    registry_ = dir_ + "/output_formats.reg";
  }
  int Tool(std::vector<std::string> args) {
    return orvcap_test::RunToolWith(orvcap_test::RegistryAndDriver(registry_), std::move(args), out_, err_);
  }
  // The entries of the file's video stream, one value a line in the order named (once, where
  // MPEG-TS lists the stream again in its program).
  std::string Probe(const std::string& path, const std::string& entries) {
    const nlohmann::json probed = nlohmann::json::parse(
        Shell("ffprobe -v error -select_streams v:0 -show_entries stream=" + entries + " -of json '" + path + "'"));
    const nlohmann::json& stream = probed.at("streams").at(0);
    std::string values;
    std::istringstream names(entries);
    for (std::string name; std::getline(names, name, ',');) {
      const nlohmann::json& value = stream.value(name, nlohmann::json("(none)"));
      values += (value.is_string() ? value.get<std::string>() : value.dump()) + "\n";
    }
    return values;
  }
  // The packets' times of the file's video stream in periods of `num`/`den` frames a second, in
  // the order of their presentation.
  std::vector<long> FrameTimes(const std::string& path, int num, int den) {
    std::istringstream seconds(
        Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '" + path + "'"));
    std::vector<long> periods;
    for (double t; seconds >> t;) periods.push_back(std::lround(t * num / den));
    std::sort(periods.begin(), periods.end());
    return periods;
  }
  orvcap_test::PlatformScope platform_;
  orvcap_test::TempDir folder_;
  std::string dir_, registry_, out_, err_;
};

// Lossy encoders get 8-bit 4:2:0, which hardware decoders, phones and browsers play; --pix-fmt
// asks for another; a lossless encoder keeps the driver's pixels (see the capture verb's tests).
TEST_F(OutputFormats, AnEncoderGetsThePixelFormatPlayersTakeOrTheOneAskedFor) {
  struct Case {
    const char* name;
    std::vector<std::string> encoding;
    const char* encoder;  // needed in this ffmpeg
    const char* probed;   // codec_name, profile and pix_fmt as ffprobe reads them
  };
  const Case cases[] = {
      {"h264.mp4", {"--codec", "h264"}, "libx264", "h264\nHigh\nyuv420p\n"},
      {"h264.mkv",
       {"--codec", "libx264", "--codec-option", "preset=ultrafast"},
       "libx264",
       "h264\nConstrained Baseline\nyuv420p\n"},
      {"h444.mp4", {"--codec", "h264", "--pix-fmt", "yuv444p"}, "libx264", "h264\nHigh 4:4:4 Predictive\nyuv444p\n"},
      {"mpeg4.avi", {"--codec", "mpeg4"}, "mpeg4", "mpeg4\nSimple Profile\nyuv420p\n"},
      {"mpeg2.ts", {"--codec", "mpeg2video"}, "mpeg2video", "mpeg2video\nMain\nyuv420p\n"},
      {"mpeg2-422.mkv",
       {"--codec", "mpeg2video", "--pix-fmt", "yuv422p"},
       "mpeg2video",
       "mpeg2video\n4:2:2\nyuv422p\n"},
      {"mjpeg.avi", {"--codec", "mjpeg"}, "mjpeg", "mjpeg\nBaseline\nyuvj420p\n"},
      {"hevc.mkv", {"--codec", "libx265"}, "libx265", "hevc\nMain\nyuv420p\n"},
      {"vp9.webm",
       {"--codec", "libvpx-vp9", "--codec-option", "deadline=realtime"},
       "libvpx-vp9",
       "vp9\nProfile 0\nyuv420p\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!HaveEncoder(c.encoder)) {
      std::cout << "no encoder " << c.encoder << " in this ffmpeg: " << c.name << " not tried\n";
      continue;
    }
    std::vector<std::string> args = {"capture", "-o", dir_ + "/" + c.name, "--frames", "4", "--fast"};
    args.insert(args.end(), c.encoding.begin(), c.encoding.end());
    ASSERT_EQ(Tool(args), tool::kExitOk) << err_;
    EXPECT_EQ(Probe(dir_ + "/" + c.name, "codec_name,profile,pix_fmt"), c.probed);
  }
  // 4:2:0 halves the chroma both ways: a size of odd width or height keeps all of it, and is
  // encoded as before.
  ASSERT_EQ(
      Tool({"capture", "-o", dir_ + "/odd.mkv", "--codec", "h264", "--size", "175x143", "--frames", "3", "--fast"}),
      tool::kExitOk)
      << err_;
  EXPECT_EQ(Probe(dir_ + "/odd.mkv", "width,height,pix_fmt"), "175\n143\nyuv444p\n");
}

// A pixel format the encoder does not take, or that no one knows, is a usage error that names
// formats it takes, before anything is written.
TEST_F(OutputFormats, APixelFormatTheEncoderDoesNotTakeIsAUsageErrorNamingOnesItDoes) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"--codec", "h264", "--pix-fmt", "nosuchformat"},
       "--pix-fmt takes a pixel format the encoder libx264 takes: yuv420p, yuvj420p, yuv422p, yuvj422p, yuv444p, "
       "yuvj444p, nv12, nv16, ... (ffmpeg -h encoder=libx264 lists them), not nosuchformat"},
      {{"--codec", "mpeg4", "--pix-fmt", "yuv444p"},
       "--pix-fmt takes a pixel format the encoder mpeg4 takes: yuv420p (ffmpeg -h encoder=mpeg4 lists them), not "
       "yuv444p"},
      {{"--codec", "ffv1", "--pix-fmt", "rgb24"}, "the encoder ffv1 takes: yuv420p, yuva420p,"},
      // An encoder without a list of its own.
      {{"--codec", "wrapped_avframe", "--pix-fmt", "nosuchformat"},
       "--pix-fmt takes a pixel format's name (ffmpeg -pix_fmts lists them), not nosuchformat"},
      {{"--pix-fmt", "yuv420p"},
       "--pix-fmt sets an encoder's pixel format: give --codec NAME (the driver's own bytes are RGB555)"},
      {{"--codec", "rawvideo", "--pix-fmt", "yuv420p"}, "--pix-fmt sets an encoder's pixel format"},
      {{"--codec", "h264", "--pix-fmt="}, "--pix-fmt needs a value"},
      {{"--codec", "h264", "--codec-option", "pix_fmt=yuv420p"},
       "--codec-option pix_fmt=yuv420p: the pixel format is --pix-fmt yuv420p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"capture", "-o", dir_ + "/refused.mkv", "--frames", "2", "--fast"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(Tool(args), tool::kExitUsage);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_FALSE(fs::exists(dir_ + "/refused.mkv"));
  }
}

// The file gives the rate asked for as the fraction it stands for, in every container, or the
// standard's own where as much or more is asked: the driver gives at most a frame a frame event.
TEST_F(OutputFormats, TheFileGivesTheRateAskedForOrTheSourcesOwnInEveryContainer) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    const char* rate;  // r_frame_rate and avg_frame_rate as ffprobe reads them
  };
  const std::vector<std::string> pal = {"--input", "svideo", "--standard", "pal"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"15.avi", {"--rate", "15"}, "15/1"},
      {"30.avi", {"--rate", "30"}, "30000/1001"},  // NTSC gives 30000/1001 at the most
      {"29.97.avi", {"--rate", "29.97"}, "30000/1001"},
      {"12.5.avi", {"--rate", "12.5"}, "25/2"},
      {"15.nut", {"--rate", "15"}, "15/1"},
      {"30.nut", {"--rate", "30"}, "30000/1001"},
      {"14.985.nut", {"--rate", "14.985"}, "15000/1001"},
      {"15.mkv", {"--rate", "15", "--codec", "ffv1"}, "15/1"},
      {"29.97.mkv", {"--rate", "29.97", "--codec", "ffv1"}, "30000/1001"},
      {"29.97.mp4", {"--rate", "29.97", "--codec", "h264"}, "30000/1001"},
      {"15.mp4", {"--rate", "15", "--codec", "mpeg4"}, "15/1"},
      {"pal30.avi", with({"--rate", "30"}, pal), "25/1"},
      {"pal1000.mkv", with({"--rate", "1000", "--codec", "ffv1"}, pal), "25/1"},
      {"pal15.mkv", with({"--rate", "15", "--codec", "ffv1"}, pal), "15/1"},
      // MPEG-2 takes its own list of rates, which holds these.
      {"mpeg2-15.ts", {"--rate", "15", "--codec", "mpeg2video"}, "15/1"},
      {"mpeg2-25.mpg", with({"--rate", "25", "--codec", "mpeg2video"}, pal), "25/1"},
      {"mpeg2-29.97.ts", {"--rate", "29.97", "--codec", "mpeg2video"}, "30000/1001"},
      {"mpeg2-30.mkv", {"--rate", "30", "--codec", "mpeg2video"}, "30000/1001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"capture", "-o", dir_ + "/" + c.name, "--frames", "8", "--fast"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Tool(args), tool::kExitOk) << err_;
    EXPECT_EQ(Probe(dir_ + "/" + c.name, "r_frame_rate,avg_frame_rate"), std::string(c.rate) + "\n" + c.rate + "\n");
  }
}

// At NTSC's own rate each frame falls on the file's grid of periods, the five hundredth as the
// first: a period rounded to whole microseconds (33333 for 30) drifts from the capture times by
// one frame in a thousand, which a reader takes for frames missing.
TEST_F(OutputFormats, FramesAtTheSourcesOwnRateStayOnTheFilesGrid) {
  constexpr int kFrames = 620;
  for (const char* name : {"grid.avi", "grid.nut"}) {
    SCOPED_TRACE(name);
    const std::string path = dir_ + "/" + name;
    ASSERT_EQ(Tool({"capture", "-o", path, "--rate", "30", "--frames", std::to_string(kFrames), "--mode", "0", "--fast",
                    "--json"}),
              tool::kExitOk)
        << err_;
    std::vector<long> times = FrameTimes(path, 30000, 1001);
    ASSERT_EQ(times.size(), static_cast<std::size_t>(kFrames));
    for (int n = 0; n < kFrames; ++n) ASSERT_EQ(times[n], n) << "frame " << n;
    EXPECT_EQ(nlohmann::json::parse(out_).value("file_rate", ""), "30000/1001");
  }
}

// The summary tells the rate the file gives, and why when it is not the one asked for.
TEST_F(OutputFormats, TheSummaryTellsTheRateTheFileGives) {
  struct Case {
    std::vector<std::string> options;
    const char* line;
    const char* fileRate;
  };
  const Case cases[] = {
      {{"--rate", "15"}, "RGB555 at 15 frames/s\n", "15"},
      {{"--rate", "29.97"}, "RGB555 at 29.97 frames/s\n", "30000/1001"},
      {{"--rate", "60"}, "RGB555 at 29.97 frames/s (60 asked: NTSC gives no more)\n", "30000/1001"},
      {{"--rate", "30", "--input", "svideo", "--standard", "pal"},
       "RGB555 at 25 frames/s (30 asked: PAL gives no more)\n",
       "25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> args = {"capture", "-o", dir_ + "/summary.nut", "--frames", "3", "--fast"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Tool(args), tool::kExitOk) << err_;
    EXPECT_NE(out_.find(c.line), std::string::npos) << out_;
    args.push_back("--json");
    ASSERT_EQ(Tool(args), tool::kExitOk) << err_;
    EXPECT_EQ(nlohmann::json::parse(out_).at("file_rate"), c.fileRate);
  }
}

// An encoder that logs on its own (x265, SVT-AV1) prints nothing beside the tool's own lines, and
// the reason it gives for refusing to open is in the tool's one error line.
TEST_F(OutputFormats, AnEncodersOwnLogStaysOffTheTerminalAndItsErrorIsInTheToolsLine) {
  struct Case {
    const char* encoder;
    std::vector<std::string> options;
    int status;
    const char* error;  // in the one line on standard error, or "" for none at all
  };
  const Case cases[] = {
      {"libx265", {}, tool::kExitOk, ""},
      {"libx265", {"--codec-option", "x265-params=bframes=2"}, tool::kExitOk, ""},
      {"libsvtav1", {}, tool::kExitOk, ""},
      {"libx265",
       {"--codec-option", "crf=300"},
       tool::kExitError,
       "orvcap: cannot open the encoder libx265: Cannot open libx265 encoder. (Invalid data found when processing "
       "input); x265 [error]: Valid quality based range: -qpBDOffsetY to 51\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nlohmann::json(c.options).dump());
    if (!HaveEncoder(c.encoder)) {
      std::cout << "no encoder " << c.encoder << " in this ffmpeg: not tried\n";
      continue;
    }
    std::vector<std::string> args = {"capture", "-o",    dir_ + "/quiet.mkv", "--codec", c.encoder, "--frames",
                                     "5",       "--fast"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    std::string out, err;
    // The settings key made first, so that the tool's note of a missing one is not among the lines.
    ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;
    const orvcap_test::LibraryLeaksScope libraryLeaks(dir_);
    ASSERT_EQ(
        orvcap_test::RunToolProcessWith(dir_, orvcap_test::RegistryAndDriver(registry_), args, {}, 120s, out, err),
        c.status)
        << err;
    EXPECT_EQ(err, c.error);
  }
}

}  // namespace
