// orvcap capture and orvcap snapshot end to end: the files they write, read by ffprobe and
// ffmpeg, and the frame counter the board draws into every frame.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/test_pattern.h"
#include "support/platform_scope.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "tool.h"
#include "tool_runner.h"
#include "win16/kernel/memory.h"
#include "writers/video_writer.h"

namespace {

namespace fs = std::filesystem;
using orvcap_test::HaveProgram;
using orvcap_test::Shell;

// The frames of a video file as 24-bit RGB, top row first, decoded by ffmpeg.
std::vector<std::vector<std::uint8_t>> DecodeFrames(const std::string& path, int width, int height) {
  // The path stands in single quotes for the shell, so it must not hold one itself.
  std::string raw = Shell("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
  std::size_t size = static_cast<std::size_t>(width) * height * 3;
  std::vector<std::vector<std::uint8_t>> frames;
  // Raw video has no frame headers, so the stream is cut by size alone: 640 x 480 gives 921600
  // bytes a frame. An incomplete rest at the end is dropped, and a failed decode that printed
  // nothing gives no frames, which the callers' size checks catch.
  for (std::size_t at = 0; at + size <= raw.size(); at += size)
    frames.emplace_back(raw.begin() + at, raw.begin() + at + size);
  return frames;
}

// Reads the six-digit frame counter the board draws at the bottom of its pictures: the lowest band
// of white ink holds "NNNNNN  HH:MM:SS.mmm" in the 5 x 7 font, scaled. -1 when it cannot be read.
long ReadFrameCounter(const std::vector<std::uint8_t>& rgb, int width, int height) {
  // The green byte stands for the whole pixel. The middle threshold tolerates the small shifts of
  // a colour conversion.
  auto white = [&](int x, int y) { return rgb[(static_cast<std::size_t>(y) * width + x) * 3 + 1] > 128; };
  auto rowHasInk = [&](int y) {
    for (int x = 0; x < width; ++x) {
      if (white(x, y)) return true;
    }
    return false;
  };
  // Climbs from the last row to the first one with ink, then on up while the rows still have ink.
  // The first row without ink ends the band, so the counter needs a black row above it to be kept
  // apart from the picture. An entirely black frame leaves bottom at -1.
  int bottom = height - 1;
  while (bottom >= 0 && !rowHasInk(bottom)) --bottom;
  int top = bottom;
  while (top > 0 && rowHasInk(top - 1)) --top;
  if (bottom < 0) return -1;
  // The box around the ink gives the text's origin and its size on the picture. Digits are located
  // from its edges, so other bright pixels in the same rows would shift the whole reading.
  int left = width, right = -1;
  for (int y = top; y <= bottom; ++y) {
    for (int x = 0; x < width; ++x) {
      if (white(x, y)) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  constexpr int kChars = board::TestPatternGenerator::kTextLength;
  // The text is kChars - 1 advances and one glyph wide, as no gap follows the last character.
  // Across and down are scaled separately, because the picture may be stretched more one way than
  // the other.
  double sx = (right - left + 1) / double((kChars - 1) * board::kGlyphAdvance + board::kGlyphWidth);
  double sy = (bottom - top + 1) / double(board::kGlyphHeight);
  long counter = 0;
  for (int i = 0; i < 6; ++i) {
    int digit = -1;
    // The first digit whose cells agree at each point wins; one differing cell rules a digit out.
    for (int d = 0; d <= 9 && digit < 0; ++d) {
      const std::uint8_t* glyph = board::GlyphOf(static_cast<char>('0' + d));
      bool same = true;
      for (int r = 0; r < board::kGlyphHeight && same; ++r) {
        for (int c = 0; c < board::kGlyphWidth && same; ++c) {
          // Half a cell is added to sample its middle, away from blurred or rounded edges. With sx
          // = 2, column 0 of the first digit is read at left + 1, and column 1 at left + 3.
          int x = left + static_cast<int>((i * board::kGlyphAdvance + c + 0.5) * sx);
          int y = top + static_cast<int>((r + 0.5) * sy);
          // Bit 0x10 is the leftmost of the five columns and 0x01 the rightmost. Dark cells must
          // match as well as lit ones, or a digit whose ink is part of another's would be taken
          // for it.
          same = white(x, y) == ((glyph[r] & (0x10 >> c)) != 0);
        }
      }
      if (same) digit = d;
    }
    // One unreadable digit spoils the whole counter: a partial number could pass for a real frame.
    if (digit < 0) return -1;
    counter = counter * 10 + digit;
  }
  return counter;
}

// The tests drive the tool by command line through Tool, then judge its exit status, its two
// output texts and the files it wrote. Calls within one test share a registry file, so settings
// written by one run are seen by the next.
class CaptureVerbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the tests may rely on both programs.
    if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg"))
      GTEST_SKIP() << "ffprobe and ffmpeg are needed to read the files";
    // A folder of its own: tests run at the same time, and the registry is shared by whoever
    // uses one file.
    dir_ = folder_.Path().string();
    registry_ = dir_ + "/capture_verb.reg";
  }
  int Tool(std::vector<std::string> args) {
    // Both texts are those of the latest call; a test that needs an earlier one must copy it
    // first.
    return orvcap_test::RunToolWith(orvcap_test::RegistryAndDriver(registry_), std::move(args), out_, err_);
  }
  std::string Probe(const std::string& path, const std::string& entries) {
    // -count_frames makes ffprobe read the stream through, so nb_read_frames is what the file
    // really holds and not what its header claims. The values come one a line without their names,
    // and a test can compare them as one string.
    return Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" + entries +
                 " -of default=nokey=1:noprint_wrappers=1 '" + path + "'");
  }
  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  orvcap_test::TempDir folder_;
  std::string dir_, registry_, out_, err_;
};

TEST_F(CaptureVerbTest, TheFileHoldsTheFramesAtTheRateAndSizeRightWayUp) {
  std::string path = dir_ + "/capture_verb.avi";
  ASSERT_EQ(Tool({"capture", "-o", path, "--frames", "24", "--rate", "29.97", "--size", "640x480", "--fast"}),
            tool::kExitOk)
      << err_;
  EXPECT_NE(out_.find("frames captured:  24"), std::string::npos) << out_;
  EXPECT_NE(out_.find("frames skipped:   0"), std::string::npos) << out_;
  // 29.97 is expected as the exact NTSC fraction 30000/1001, not as a rounded decimal.
  EXPECT_EQ(Probe(path, "codec_name,width,height,r_frame_rate,nb_read_frames"), "rawvideo\n640\n480\n30000/1001\n24\n");
  auto frames = DecodeFrames(path, 640, 480);
  ASSERT_EQ(frames.size(), 24u);
  // Right way up: the colour bars on top (the first bar is 75% white), the black band with the
  // counter at the bottom.
  const auto& first = frames[0];
  // Byte 1 is the green of the top left pixel; 75% of 255 is about 191, well above 150. The next
  // check takes the pixel at x 630, y 479. A picture upside down would fail here although its size
  // and frame count are right.
  EXPECT_GT(first[1], 150);
  EXPECT_LT(first[(479 * 640 + 630) * 3 + 1], 40);
  // The source's frame counter advances by one per captured frame at the source's own rate.
  long previous = ReadFrameCounter(frames[0], 640, 480);
  ASSERT_GE(previous, 0) << "the frame counter cannot be read";
  for (std::size_t i = 1; i < frames.size(); ++i) {
    long counter = ReadFrameCounter(frames[i], 640, 480);
    // A repeated source frame would give a step of 0 and a dropped one a step of 2. The counter's
    // starting value is left open, as the source may have been running before the capture.
    EXPECT_EQ(counter, previous + 1) << "frame " << i;
    previous = counter;
  }
}

TEST_F(CaptureVerbTest, AHalfRateSkipsEveryOtherSourceFrame) {
  std::string path = dir_ + "/capture_verb_half.nut";
  // 14.985 is half of 29.97, so the stream wants one frame for two of the source.
  ASSERT_EQ(Tool({"capture", "-o", path, "--frames", "13", "--rate", "14.985", "--size", "640x480", "--fast"}),
            tool::kExitOk)
      << err_;
  EXPECT_EQ(Probe(path, "width,height,nb_read_frames"), "640\n480\n13\n");
  auto frames = DecodeFrames(path, 640, 480);
  ASSERT_EQ(frames.size(), 13u);
  // Every second frame of the source taken. The stream time is whole milliseconds, so where in a
  // source frame the stream started decides whether a frame falls one event early or late: a
  // single step may be 1 or 3, but no frame repeats and twelve steps cover 24 source frames.
  std::vector<long> counters;
  for (const auto& frame : frames) counters.push_back(ReadFrameCounter(frame, 640, 480));
  // Checked before the steps are taken, since a -1 among the counters would show up as a wild step
  // and hide the real cause.
  for (long c : counters) ASSERT_GE(c, 0) << "the frame counter cannot be read";
  for (std::size_t i = 1; i < counters.size(); ++i) {
    long step = counters[i] - counters[i - 1];
    EXPECT_TRUE(step >= 1 && step <= 3) << "frame " << i << " step " << step;
  }
  // Thirteen frames have twelve steps between them, 24 source frames at two each. The sum may be
  // off by one at most, so early and late frames must even out and not add up to a drift.
  EXPECT_NEAR(counters.back() - counters.front(), 24, 1);
}

TEST_F(CaptureVerbTest, APalSourceAtItsOwnRate) {
  std::string path = dir_ + "/capture_verb_pal.avi";
  // No size is given, so the 176 x 144 below is what the tool uses when neither an option nor a
  // stored setting names one.
  ASSERT_EQ(Tool({"capture", "-o", path, "--frames", "10", "--rate", "25", "--input", "svideo", "--standard", "pal",
                  "--fast"}),
            tool::kExitOk)
      << err_;
  EXPECT_EQ(Probe(path, "width,height,r_frame_rate,nb_read_frames"), "176\n144\n25/1\n10\n");
  auto frames = DecodeFrames(path, 176, 144);
  ASSERT_EQ(frames.size(), 10u);
  // Whole pictures are compared here instead of counters. The board draws a new count into each
  // source frame, so two equal neighbours mean one source frame was stored twice.
  for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_NE(frames[i], frames[i - 1]) << "frame " << i << " repeats";
}

TEST_F(CaptureVerbTest, SnapshotWritesAnImageThatOthersRead) {
  for (const char* name : {"/snapshot.png", "/snapshot.bmp"}) {
    std::string path = dir_ + name;
    ASSERT_EQ(Tool({"snapshot", "-o", path, "--mode", "9"}), tool::kExitOk) << err_;
    EXPECT_EQ(Probe(path, "width,height"), "352\n288\n") << name;
  }
}

TEST_F(CaptureVerbTest, AMissingSettingsKeyIsPointedOutOnce) {
  std::string path = dir_ + "/note.bmp";
  ASSERT_EQ(Tool({"snapshot", "-o", path}), tool::kExitOk);
  EXPECT_NE(err_.find("note: HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW does not exist"), std::string::npos) << err_;
  // setup creates the missing key in the registry file that the next snapshot reads. That run must
  // then leave the error text completely empty, not merely without the note.
  ASSERT_EQ(Tool({"setup"}), tool::kExitOk);
  ASSERT_EQ(Tool({"snapshot", "-o", path}), tool::kExitOk);
  EXPECT_EQ(err_, "");
}

TEST_F(CaptureVerbTest, BadOptionsAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The size cases meet different limits. 5000x10 is refused for its width, while 4094x4096 passes
  // side by side and is too large as a whole. At two bytes a pixel and lines padded to four bytes,
  // 2897x2897 takes 5796 x 2897 = 16791012 bytes, just over 16 MB; 2896x2896 would take 16773632.
  const Case cases[] = {
      {{"capture"}, "capture needs -o FILE"},
      {{"capture", "-o", "x.avi", "--frames", "0"}, "--frames takes a whole number"},
      {{"capture", "-o", "x.avi", "--frames", "3", "--seconds", "1"}, "cannot be given together"},
      {{"capture", "-o", "x.avi", "--rate", "abc"}, "--rate takes frames per second"},
      {{"capture", "-o", "x.avi", "--input", "hdmi"}, "--input takes composite or svideo"},
      {{"capture", "-o", "x.avi", "--standard", "secam"}, "--standard takes pal, ntsc or auto"},
      {{"capture", "-o", "x.avi", "--contrast", "300"}, "from 0 to 255"},
      {{"capture", "-o", "x.avi", "--size", "5000x10"}, "--size takes WIDTHxHEIGHT"},
      {{"capture", "-o", "x.avi", "--size", "4094x4096"},
       "more than the 16 MB a frame buffer of segmented client memory"},
      {{"snapshot", "-o", "x.bmp", "--size", "2897x2897"}, "more than the 16 MB a frame buffer"},
      {{"capture", "-o", "x.avi", "--mode", "18"}, "--mode takes a line of the capture table"},
      {{"capture", "-o", "x.avi", "--mode", "3", "--size", "64x64"}, "cannot be given together"},
      {{"snapshot", "-o", "x.gif"}, "snapshot writes .bmp or .png"},
      {{"capture", "-o", "x.avi", "--format", ""}, "--format takes a container's name"},
      {{"capture", "-o", "x.avi", "--codec-option", "foo=bar"}, "--codec-option sets an encoder's option"},
      {{"capture", "-o", "x.nut", "--codec", "rawvideo", "--codec-option", "foo=bar"},
       "--codec-option sets an encoder's option: give --codec NAME (the driver's own bytes take none)"},
      {{"capture", "-o", "udp://127.0.0.1:5000"}, "-o takes a file or -, not the URL udp://127.0.0.1:5000"},
      {{"capture", "-o", "rtmp+tls://example.org/live"}, "not the URL rtmp+tls://example.org/live"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The output names are relative, so a case that got as far as writing would leave its file in
    // the working directory.
    EXPECT_EQ(Tool(c.args), tool::kExitUsage);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    // Exactly one line break: the message is one line, with no help text or second complaint after
    // it.
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  }
}

TEST_F(CaptureVerbTest, AnOutputThatIsAFileOfTheRunIsRefused) {
  // The files of this test get a folder apart from the fixture's, so that the names in the cases
  // can be chosen freely.
  orvcap_test::TempDir dir;
  const std::string registryText = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kept]\n\"Value\"=\"1\"\n";
  const std::string store = dir.File("store.avi");
  orvcap_test::WriteFile(store, registryText);
  // Its content is a board description, but the name ends in .png so that snapshot accepts it as
  // an output. The refusal then comes from the clash of files and not from the extension.
  orvcap_test::WriteFile(dir.File("board.png"), "source composite=bars\n");
  fs::create_directories(dir.File("sub"));
  // The folder's own name lets a case leave the folder and come back, as in ../NAME/new.avi. That
  // spells the same file differently while it does not exist yet, so the two paths cannot be
  // matched by looking at a file on disk.
  const std::string folder = dir.Path().filename().string();
  struct Case {
    std::vector<std::string> args;
    const char* what;
  };
  // Each case names one file in two roles, and the message must say which role it already has. The
  // companion case is the exception in form: the module given is orvcap.drv, and the output
  // clashes with the orvcap32.dll beside it.
  const Case cases[] = {
      {{"--registry", store, "capture", "-o", store, "--frames", "1", "--fast"}, "the registry store"},
      // The same file by another name, and a file not there yet by its path.
      {{"--registry", store, "capture", "-o", dir.File("./sub/../store.avi"), "--frames", "1"}, "the registry store"},
      {{"--registry", dir.File("new.avi"), "capture", "-o", dir.File("../" + folder + "/new.avi")},
       "the registry store"},
      {{"--board", dir.File("board.png"), "snapshot", "-o", dir.File("board.png")}, "the board file"},
      // The trace is checked first: it is the output.
      {{"--trace", dir.File("trace.bmp"), "snapshot", "-o", dir.File("trace.bmp")}, "the output"},
      {{"--driver", dir.File("driver.avi"), "capture", "-o", dir.File("driver.avi")}, "the driver module"},
      {{"--trace", dir.File("shot.png"), "dialog", "source", "--screenshot", dir.File("shot.png")}, "the screenshot"},
      {{"--board", dir.File("board.png"), "preview", "--screenshot", dir.File("board.png")}, "the board file"},
      {{"--driver", dir.File("sub/orvcap.drv"), "capture", "-o", dir.File("sub/orvcap32.dll")},
       "the driver's companion"},
      {{"--source", "svideo=file:" + dir.File("clip.png") + ":pal", "snapshot", "-o", dir.File("clip.png")},
       "the file on the svideo input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(Tool(c.args), tool::kExitUsage);
    EXPECT_NE(err_.find(std::string("is ") + c.what + " of this run"), std::string::npos) << err_;
    // Read back after each case, since a refusal that came after the output was opened would
    // already have emptied the store.
    EXPECT_EQ(orvcap_test::ReadFile(store), registryText);
  }
  // The refused run must create the file neither as a registry store nor as a video.
  EXPECT_FALSE(fs::exists(dir.File("new.avi")));
  // A device is no file of the run, and may take both.
  EXPECT_EQ(Tool({"--trace", "/dev/null", "capture", "-o", "/dev/null", "--frames", "1", "--fast"}), tool::kExitOk)
      << err_;
}

TEST_F(CaptureVerbTest, BoardFaultsReachTheUserAsClearErrors) {
  std::string path = dir_ + "/fault.avi";
  // The command lines here are well formed, so the status is kExitError and not kExitUsage. The
  // driver's own error name must survive into the text the user sees.
  EXPECT_EQ(Tool({"--fault", "no-decoder", "capture", "-o", path, "--frames", "2", "--fast"}), tool::kExitError);
  EXPECT_NE(err_.find("DV_ERR_NOTDETECTED"), std::string::npos) << err_;
  EXPECT_EQ(Tool({"--fault", "unit-refused", "capture", "-o", path, "--frames", "2", "--fast"}), tool::kExitError);
  EXPECT_NE(err_.find("DV_ERR_ALLOCATED"), std::string::npos) << err_;
  // An engine that never tells the stream time: frame events come, frames never do.
  EXPECT_EQ(Tool({"--fault", "escape=10040:cmd=10:fail=always", "capture", "-o", path, "--frames", "2", "--fast"}),
            tool::kExitError);
  EXPECT_NE(err_.find("the stream stalled"), std::string::npos) << err_;
}

TEST_F(CaptureVerbTest, TheLargestFrameTheHelpNamesIsCapturedAndOneMoreLineIsRefused) {
  const int width = 4094;
  // The division rounds down, so this is the last height that fits and one line more does not. A
  // line of 4094 pixels at two bytes each is 8188 bytes; a limit of 16777216 bytes would hold 2049
  // of them.
  const int height = static_cast<int>(win16::kMaxBlockSize / client::DibStride(width));
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  ASSERT_EQ(Tool({"capture", "--help"}), tool::kExitOk);
  EXPECT_NE(out_.find("of at most 16 MB"), std::string::npos) << out_;
  // The size in the help is compared with the one worked out above, so the text cannot fall behind
  // when the limit changes.
  EXPECT_NE(out_.find("(" + size + " at the most width)"), std::string::npos) << out_;
  std::string path = dir_ + "/largest.nut";
  // One buffer is enough for one frame, and keeps the memory needed to a single block of the
  // largest size.
  ASSERT_EQ(Tool({"capture", "-o", path, "--size", size, "--frames", "1", "--buffers", "1", "--fast"}), tool::kExitOk)
      << err_;
  EXPECT_EQ(Probe(path, "width,height,nb_read_frames"),
            std::to_string(width) + "\n" + std::to_string(height) + "\n1\n");
  EXPECT_EQ(Tool({"capture", "-o", path, "--size", std::to_string(width) + "x" + std::to_string(height + 1)}),
            tool::kExitUsage);
}

TEST_F(CaptureVerbTest, RatesBelowOneFrameInFiveSecondsDoNotStall) {
  // A frame is due every 10 s, 6.67 s and 5.03 s of stream time. The last lies just past five
  // seconds, where a stall check with a fixed wait would first take a slow stream for a dead one.
  for (const char* rate : {"0.1", "0.15", "0.199"}) {
    SCOPED_TRACE(rate);
    std::string path = dir_ + "/slow.avi";
    ASSERT_EQ(Tool({"capture", "-o", path, "--frames", "3", "--rate", rate, "--mode", "0", "--fast"}), tool::kExitOk)
        << err_;
    EXPECT_EQ(Probe(path, "nb_read_frames"), "3\n");
  }
}

TEST_F(CaptureVerbTest, AFailedCaptureLeavesTheFileBeforeAndNoOther) {
  orvcap_test::TempDir dir;
  // The order matters: before.avi is made in the first round and must still be the folder's one
  // entry in the second, when new.avi is the output that fails.
  for (const char* name : {"before.avi", "new.avi"}) {
    SCOPED_TRACE(name);
    std::string path = dir.File(name);
    bool existed = std::string(name) == "before.avi";
    if (existed) orvcap_test::WriteFile(path, "the file before");
    // An engine that never tells the stream time: frame events come, frames never do.
    EXPECT_EQ(Tool({"--fault", "escape=10040:cmd=10:fail=always", "capture", "-o", path, "--frames", "2", "--fast"}),
              tool::kExitError);
    EXPECT_NE(err_.find("the stream stalled"), std::string::npos) << err_;
    EXPECT_NE(err_.find(path + " is left as it was"), std::string::npos) << err_;
    // The listing also catches a temporary file left behind under any name. It needs a folder
    // without the registry file, which the fixture keeps in dir_.
    std::vector<std::string> entries;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) entries.push_back(e.path().filename());
    EXPECT_EQ(entries, std::vector<std::string>{"before.avi"});
    if (existed) {
      EXPECT_EQ(orvcap_test::ReadFile(path), "the file before");
    }
  }
}

TEST_F(CaptureVerbTest, StandardAutoDetectsTheSignalAlsoWhenDetectionWasOnAlready) {
  // The driver's defaults: NTSC with detection on. The composite input carries PAL, and
  // --standard auto must detect it though detection is on already.
  ASSERT_EQ(Tool({"setup"}), tool::kExitOk) << err_;
  ASSERT_EQ(Tool({"--source", "composite=pattern:pal", "capture", "-o", dir_ + "/auto.avi", "--standard", "auto",
                  "--frames", "2", "--fast"}),
            tool::kExitOk)
      << err_;
  // A decoder left on NTSC would not lock to the PAL pattern and would be warned of.
  EXPECT_EQ(err_.find("does not lock"), std::string::npos) << err_;
  // A separate run reads the settings back, so these are the values the capture left in the
  // registry and not just those it used while running.
  ASSERT_EQ(Tool({"settings"}), tool::kExitOk);
  EXPECT_NE(out_.find("VFW.InputStandard      0\n"), std::string::npos) << out_;
  EXPECT_NE(out_.find("VFW.AutoDetect         1\n"), std::string::npos) << out_;
}

TEST_F(CaptureVerbTest, ANoSignalOrUnlockedInputIsWarnedOfOnce) {
  struct Case {
    std::vector<std::string> fault;
    const char* warning;               // nullptr: none
    std::vector<std::string> options;  // the verb's
  };
  // A warning is due for the captured input alone. With both inputs dead the composite one is
  // named once, and a dead svideo input by itself is no matter for a composite capture.
  const Case cases[] = {
      {{}, nullptr, {}},
      {{"--fault", "no-signal=composite"}, "warning: no signal on the composite input: the frames are black", {}},
      {{"--fault", "no-signal=svideo", "--fault", "no-signal=composite"},
       "warning: no signal on the composite input",
       {}},
      // The standard asked for is kept: the input carries the other one.
      {{"--fault", "wrong-standard=composite"},
       "warning: the decoder does not lock to the signal on the composite input (is the standard right? --standard "
       "auto detects it)",
       {"--standard", "ntsc"}},
      {{"--fault", "no-signal=svideo"}, nullptr, {}},  // not the input captured
  };
  for (const Case& c : cases) {
    for (const char* verb : {"capture", "snapshot"}) {
      SCOPED_TRACE(std::string(verb) + " " + (c.fault.empty() ? "" : c.fault.back()));
      // The faults are options of the tool and go before the verb; the case's other options belong
      // to the verb and follow it.
      std::vector<std::string> args = c.fault;
      std::string path = dir_ + (std::string(verb) == "capture" ? "/signal.avi" : "/signal.bmp");
      args.insert(args.end(), {verb, "-o", path, "--fast"});
      args.insert(args.end(), c.options.begin(), c.options.end());
      // snapshot takes a single picture, so the frame count is given to capture alone.
      if (std::string(verb) == "capture") args.insert(args.end(), {"--frames", "2"});
      ASSERT_EQ(Tool(args), tool::kExitOk) << err_;
      std::size_t at = err_.find("warning:");
      if (c.warning == nullptr) {
        EXPECT_EQ(at, std::string::npos) << err_;
      } else {
        EXPECT_NE(err_.find(c.warning), std::string::npos) << err_;
        // The search goes on one character past the first warning. If there was none, at + 1 wraps
        // round to 0 and finds nothing again, so just the check above fails.
        EXPECT_EQ(err_.find("warning:", at + 1), std::string::npos) << "one warning line: " << err_;
      }
    }
  }
}

}  // namespace

namespace {

TEST_F(CaptureVerbTest, EachContainerTakesACodecItHoldsAndLosslessKeepsTheDriversPixels) {
  const std::vector<std::string> common = {"--frames", "6", "--size", "320x240", "--fast"};
  // Puts the same frame count and size into each run, so that the encoding options and the
  // container are what differs between the files.
  auto capture = [&](const std::string& name, std::vector<std::string> encoding) {
    std::vector<std::string> args = {"capture", "-o", dir_ + "/" + name};
    args.insert(args.end(), common.begin(), common.end());
    args.insert(args.end(), encoding.begin(), encoding.end());
    return Tool(args);
  };
  // Without encoding options the file holds the driver's own bytes. Its decoded frames are the
  // reference for the lossless cases.
  ASSERT_EQ(capture("exact.avi", {}), tool::kExitOk) << err_;
  const auto exact = DecodeFrames(dir_ + "/exact.avi", 320, 240);
  ASSERT_EQ(exact.size(), 6u);
  struct Case {
    const char* name;
    std::vector<std::string> encoding;
    const char* codec;  // as ffprobe names it
    bool lossless;
  };
  // named.out has an extension that names no container, so --format has to decide. ffv1 is tried
  // in two containers, to show that codec and container are chosen separately.
  const Case cases[] = {
      {"ffv1.mkv", {"--codec", "ffv1"}, "ffv1", true},
      {"ffv1.nut", {"--codec", "ffv1"}, "ffv1", true},
      {"raw.nut", {"--codec", "rawvideo"}, "rawvideo", true},
      {"h264.mp4", {"--codec", "h264", "--codec-option", "preset=ultrafast"}, "h264", false},
      {"mpeg4.mov", {"--codec", "mpeg4"}, "mpeg4", false},
      {"named.out", {"--format", "matroska", "--codec", "ffv1"}, "ffv1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(capture(c.name, c.encoding), tool::kExitOk) << err_;
    const std::string path = dir_ + "/" + c.name;
    EXPECT_EQ(Probe(path, "codec_name,width,height,nb_read_frames"), std::string(c.codec) + "\n320\n240\n6\n");
    auto frames = DecodeFrames(path, 320, 240);
    ASSERT_EQ(frames.size(), 6u);
    if (c.lossless) {
      // The same pixels in the bars above the frame counter, which counts on between captures.
      constexpr std::size_t kBarsBytes = 320 * 160 * 3;
      // kBarsBytes covers the upper 160 of the 240 rows, 153600 bytes. The bars do not move, so
      // frame i of one capture can be compared with frame i of another though their counters
      // differ.
      for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].begin() + kBarsBytes, exact[i].begin())) << "frame " << i;
      }
    } else {
      // Right way up after the conversion: the white bar on top, black at the bottom right.
      EXPECT_GT(frames[0][1], 150);
      // The pixel at x 315, y 239. The limit is looser than the 40 used for raw video, as a lossy
      // codec may lift black a little.
      EXPECT_LT(frames[0][(239 * 320 + 315) * 3 + 1], 60);
    }
  }
}

TEST_F(CaptureVerbTest, ACodecOrContainerThatCannotBeUsedIsRefusedByName) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  // A malformed KEY=VALUE is a usage error, while a codec, container or option that is well formed
  // but cannot be used is kExitError. In --codec-option==3 the first = ends the option's name,
  // which leaves =3 as the value: a pair with an empty key.
  const Case cases[] = {
      {{"-o", "x.mp4"}, tool::kExitError, "give --codec h264"},
      {{"-o", "x.mkv"}, tool::kExitError, "--codec ffv1 (lossless) in .mkv"},
      {{"-o", "x.mp4", "--codec", "h264", "--codec-option", "nosuch=1"},
       tool::kExitError,
       "the encoder libx264 has no option nosuch"},
      {{"-o", "x.avi", "--codec", "nosuchcodec"}, tool::kExitError, "no video encoder nosuchcodec"},
      {{"-o", "x.avi", "--format", "nosuchmuxer"}, tool::kExitError, "no container nosuchmuxer"},
      {{"-o", "x.avi", "--codec", "ffv1", "--codec-option", "level"},
       tool::kExitUsage,
       "--codec-option takes KEY=VALUE, not level"},
      {{"-o", "x.avi", "--codec", "ffv1", "--codec-option==3"},
       tool::kExitUsage,
       "--codec-option takes KEY=VALUE, not =3"},
      {{"-o", "x.avi", "--codec", "ffv1", "--codec-option", "="},
       tool::kExitUsage,
       "--codec-option takes KEY=VALUE, not ="},
      {{"-o", "x.avi", "--format", "mjpeg"},
       tool::kExitError,
       "mjpeg does not hold rawvideo RGB555: give --codec mjpeg, or keep the exact pixels with rawvideo in .avi or "
       ".nut"},
      {{"-o", "x.ts"}, tool::kExitError, "mpegts does not hold rawvideo RGB555: give --codec mpeg2video"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"capture", "--frames", "2", "--fast"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Moves the output into the test's folder. Each case starts with -o and its file, so the name
    // is one past where the case's arguments begin: with four common arguments before them, index
    // 4 + 1 = 5.
    args[args.size() - c.args.size() + 1] = dir_ + "/" + c.args[1];
    EXPECT_EQ(Tool(args), c.status);
    EXPECT_NE(err_.find(c.message), std::string::npos) << err_;
    // A refusal must not leave an empty or half-written file under the output's name.
    EXPECT_FALSE(fs::exists(dir_ + "/" + c.args[1]));
  }
}

// The effective rate counts each frame as one frame period of the stream, from the stream's start
// to the end of the last frame's period: two frames at 15 frames/s are 15 frames/s, and a source
// slower than the rate asked for shows its own rate.
TEST_F(CaptureVerbTest, TheEffectiveRateIsTheFramesOverTheStreamTimeTheyTook) {
  struct Case {
    std::vector<std::string> board;
    std::vector<std::string> options;
    double rate;
  };
  // Two frames at 15 frames/s start 66.7 ms apart but take 133.3 ms, and 2 / 0.1333 is 15.
  // Measured from the first frame to the last it would be 2 / 0.0667 = 30, an error that shrinks
  // as frames are added, which is why the short runs matter.
  const Case cases[] = {
      {{}, {"--frames", "2", "--rate", "15"}, 15},
      {{}, {"--frames", "60", "--rate", "15"}, 15},
      {{}, {"--frames", "2", "--rate", "29.97"}, 29.97},
      {{}, {"--frames", "50", "--rate", "60"}, 30},  // the NTSC source gives at most 30
      {{"--source", "composite=bars:pal"}, {"--standard", "pal", "--frames", "50", "--rate", "30"}, 25},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.board;
    args.insert(args.end(), {"capture", "-o", dir_ + "/rate.avi", "--fast", "--json"});
    args.insert(args.end(), c.options.begin(), c.options.end());
    SCOPED_TRACE(nlohmann::json(args).dump());
    ASSERT_EQ(Tool(args), tool::kExitOk) << err_;
    nlohmann::json summary = nlohmann::json::parse(out_);
    // Two percent leaves room for stream times in whole milliseconds, yet tells 29.97 from 15 and
    // 25 from 30.
    EXPECT_NEAR(summary.at("effective_rate").get<double>(), c.rate, c.rate * 0.02) << summary;
  }
}

// --seconds S at --rate R asks for S x R frames rounded to the nearest, and at least one.
TEST_F(CaptureVerbTest, SecondsAtARateAskForTheNearestWholeNumberOfFrames) {
  struct Case {
    const char* seconds;
    const char* rate;
    int frames;
  };
  // 1.8 becoming 2 rules out cutting off, and 1.05 becoming 1 rules out rounding up. The half in
  // 1.5 goes up, and 0.015 would round to 0 but is raised to one frame.
  const Case cases[] = {
      {"0.1", "15", 2},      // 1.5
      {"0.07", "15", 1},     // 1.05
      {"0.12", "15", 2},     // 1.8
      {"0.5", "29.97", 15},  // 14.985
      {"0.001", "15", 1},    // 0.015
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.seconds) + " s at " + c.rate);
    const std::string path = dir_ + "/seconds.nut";
    ASSERT_EQ(
        Tool({"capture", "-o", path, "--seconds", c.seconds, "--rate", c.rate, "--mode", "0", "--fast", "--json"}),
        tool::kExitOk)
        << err_;
    nlohmann::json summary = nlohmann::json::parse(out_);
    // The number asked for, the number reported and the number in the file are checked separately,
    // so a run that ended early cannot pass by reporting its own target.
    EXPECT_EQ(summary.at("frames_asked"), c.frames);
    EXPECT_EQ(summary.at("frames"), c.frames);
    EXPECT_EQ(Probe(path, "nb_read_frames"), std::to_string(c.frames) + "\n");
  }
}

// --json: the summary of capture and snapshot as one JSON object with stable names, the same
// figures the text gives.
TEST_F(CaptureVerbTest, TheSummaryAsJson) {
  std::string path = dir_ + "/summary.avi";
  ASSERT_EQ(Tool({"capture", "-o", path, "--frames", "6", "--rate", "15", "--mode", "9", "--fast"}), tool::kExitOk)
      << err_;
  // Kept because the next call replaces out_.
  std::string text = out_;
  ASSERT_EQ(Tool({"capture", "-o", path, "--frames", "6", "--rate", "15", "--mode", "9", "--fast", "--json"}),
            tool::kExitOk)
      << err_;
  nlohmann::json summary = nlohmann::json::parse(out_);
  EXPECT_EQ(summary.at("output"), path);
  EXPECT_EQ(summary.at("frames"), 6);
  EXPECT_EQ(summary.at("frames_asked"), 6);
  EXPECT_EQ(summary.at("width"), 352);
  EXPECT_EQ(summary.at("height"), 288);
  EXPECT_EQ(summary.at("pixel_format"), "RGB555");
  // 202752 bytes: 352 pixels at two bytes make 704, already a multiple of four, so no line is
  // padded.
  EXPECT_EQ(summary.at("image_bytes"), 352 * 288 * 2);
  EXPECT_EQ(summary.at("rate"), 15.0);
  EXPECT_EQ(summary.at("frames_skipped"), 0);
  EXPECT_EQ(summary.at("complete"), true);
  // The key is present with a null value when nothing stopped the capture, so a reader can ask for
  // it without testing for it first.
  EXPECT_TRUE(summary.at("stopped_by").is_null());
  char streamLine[64];
  // The figure from the JSON run is printed the way the text shows it and sought in the text of
  // the run before. This holds only if two runs with the same options take the same stream time to
  // the millisecond.
  std::snprintf(streamLine, sizeof streamLine, "stream time:      %.3f s", summary.at("stream_seconds").get<double>());
  EXPECT_NE(text.find(streamLine), std::string::npos) << streamLine << "\n" << text;
  EXPECT_EQ(Probe(path, "nb_read_frames"), "6\n");

  ASSERT_EQ(Tool({"snapshot", "-o", dir_ + "/summary.png", "--mode", "17", "--json"}), tool::kExitOk) << err_;
  EXPECT_EQ(nlohmann::json::parse(out_), nlohmann::json({{"output", dir_ + "/summary.png"},
                                                         {"width", 640},
                                                         {"height", 480},
                                                         {"pixel_format", "RGB555"},
                                                         {"image_bytes", 640 * 480 * 2}}));
}

}  // namespace
