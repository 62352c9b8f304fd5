// orvcapsrc in pipelines run by gst-launch-1.0 from the build's plugin folder: PNG files of the
// colour bars the right way up, an H.264 MP4 that ffprobe reads back, autovideosrc taking the card,
// and gst-inspect-1.0's description of every property and of the element's rank.
#include <filesystem>

#include "gst/gst_fixture.h"
#include "support/shell.h"

namespace orvcap_test {
namespace {

using orvcap_test::HaveProgram;
using orvcap_test::Shell;

// The seven 75% bars of the board's test picture, left to right, as RGB: each channel either
// high (> kHigh) or low (< kLow).
struct Bar {
  const char* name;
  bool r, g, b;
};
constexpr Bar kBars[] = {{"white", 1, 1, 1},   {"yellow", 1, 1, 0}, {"cyan", 0, 1, 1}, {"green", 0, 1, 0},
                         {"magenta", 1, 0, 1}, {"red", 1, 0, 0},    {"blue", 0, 0, 1}};
constexpr int kHigh = 150, kLow = 40;
constexpr int kBarCount = 7;
// The bars fill the picture's top part; the bottom holds the black band with the frame counter.
constexpr double kBarsRow = 0.1, kBandRow = 0.97;

class LaunchTest : public GstSourceTest {
 protected:
  void SetUp() override {
    GstSourceTest::SetUp();
    if (ORVCAP_SANITIZED) GTEST_SKIP() << "gst-launch-1.0 is not built with the sanitizers the plugin needs";
    if (!HaveProgram("gst-launch-1.0") || !HaveProgram("ffmpeg") || !HaveProgram("ffprobe")) {
      GTEST_SKIP() << "gst-launch-1.0, ffmpeg and ffprobe are needed";
    }
  }
  // Runs gst-launch-1.0 with `pipeline`; its output, and "exit=STATUS" at the end.
  std::string Launch(const std::string& pipeline) {
    return Shell("gst-launch-1.0 -q " + pipeline + " 2>&1; echo exit=$?");
  }
};

// 24-bit RGB of a picture file, top row first, decoded by ffmpeg.
std::string DecodeRgb(const std::string& path) {
  return Shell("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -");
}

// Checks that `rgb` (24-bit RGB of a `width` x `height` picture, top row first) shows the board's
// colour bars the right way up.
void ExpectColourBars(const std::string& rgb, int width, int height, const std::string& name) {
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(width) * height * 3) << name;
  auto at = [&](int x, int y, int c) {
    return static_cast<unsigned char>(rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c]);
  };
  const int barsY = static_cast<int>(kBarsRow * height);
  const int bandY = static_cast<int>(kBandRow * height);
  const int barWidth = width * 7 / 8 / kBarCount;  // seven bars over seven eighths of the width
  for (int b = 0; b < kBarCount; ++b) {
    const int x = b * barWidth + barWidth / 2;
    const Bar& bar = kBars[b];
    for (int c = 0; c < 3; ++c) {
      bool high = c == 0 ? bar.r : c == 1 ? bar.g : bar.b;
      if (high) {
        EXPECT_GT(at(x, barsY, c), kHigh) << name << " " << bar.name << " channel " << c;
      } else {
        EXPECT_LT(at(x, barsY, c), kLow) << name << " " << bar.name << " channel " << c;
      }
    }
    // Upside down, the black band would be at the top and the bars here.
    EXPECT_LT(at(x, bandY, 1), kLow) << name << " band under " << bar.name;
  }
}

TEST_F(LaunchTest, PngFilesShowTheColourBarsTheRightWayUp) {
  constexpr int kWidth = 320, kHeight = 240;
  const std::string pattern = dir_.File("frame%02d.png");
  std::string out = Launch(Source("num-buffers=30 fast=true") +
                           " ! video/x-raw,width=320,height=240 ! videoconvert ! "
                           "pngenc ! multifilesink location=" +
                           pattern);
  ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
  for (int i = 0; i < 30; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%02d.png", i);
    ExpectColourBars(DecodeRgb(dir_.File(name)), kWidth, kHeight, name);
  }
}

// autovideosrc tries the video sources of rank marginal and above, best first, and takes the first
// that opens: where no camera opens (v4l2src finds no device, pipewiresrc no daemon), the card.
TEST_F(LaunchTest, AutovideosrcTakesTheCardWhereNoOtherCameraOpens) {
  constexpr int kWidth = 320, kHeight = 240;
  const std::string picture = dir_.File("auto.png");
  std::string out = Shell("ORVCAP_REGISTRY='" + Registry() +
                          "' gst-launch-1.0 -v autovideosrc name=auto ! video/x-raw,width=320,height=240 ! "
                          "videoconvert ! pngenc snapshot=true ! filesink location=" +
                          picture + " 2>&1; echo exit=$?");
  ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
  // The element autovideosrc took shows in the caps it set, as /GstAutoVideoSrc:auto/TYPE:NAME.
  const std::string parent = "/GstAutoVideoSrc:auto/";
  const std::size_t at = out.find(parent);
  ASSERT_NE(at, std::string::npos) << out;
  const std::size_t start = at + parent.size();
  const std::string taken = out.substr(start, out.find(':', start) - start);
  if (taken != "GstOrvcapSrc" && taken != "GstVideoTestSrc") {
    GTEST_SKIP() << "autovideosrc takes " << taken << ", a camera of this machine";
  }
  ASSERT_EQ(taken, "GstOrvcapSrc") << "autovideosrc fell back to its test picture:\n" << out;
  ExpectColourBars(DecodeRgb(picture), kWidth, kHeight, "auto.png");
}

TEST_F(LaunchTest, AnH264Mp4IsReadBackByFfprobe) {
  if (Shell("gst-inspect-1.0 x264enc >/dev/null 2>&1; echo $?") != "0\n") {
    GTEST_SKIP() << "x264enc is missing (gstreamer1.0-plugins-ugly)";
  }
  const std::string path = dir_.File("capture.mp4");
  std::string out = Launch(Source("num-buffers=30 fast=true") +
                           " ! video/x-raw,width=352,height=288,framerate=15/1 ! "
                           "videoconvert ! x264enc ! mp4mux ! filesink location=" +
                           path);
  ASSERT_NE(out.find("exit=0"), std::string::npos) << out;
  EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                  "stream=codec_name,width,height,nb_read_frames -of default=nokey=1:noprint_wrappers=1 '" +
                  path + "'"),
            "h264\n352\n288\n30\n");
  // Two seconds of stream time at 15 frames a second.
  std::string duration =
      Shell("ffprobe -v error -show_entries format=duration -of default=nokey=1:noprint_wrappers=1 '" + path + "'");
  EXPECT_NEAR(std::stod(duration), 2.0, 0.1) << duration;
}

TEST_F(LaunchTest, AFailingSourceEndsGstLaunchWithTheDriversError) {
  std::string out = Launch(Source("fault=unit-refused") + " ! fakesink");
  EXPECT_EQ(out.find("exit=0"), std::string::npos) << out;
  EXPECT_NE(out.find("DV_ERR_ALLOCATED"), std::string::npos) << out;
}

TEST_F(LaunchTest, GstInspectDescribesEveryPropertyOfTheElement) {
  std::string inspect = Shell("gst-inspect-1.0 orvcapsrc 2>&1");
  ASSERT_NE(inspect.find("ORVCAP video capture source"), std::string::npos) << inspect;
  // Marginal, so that autovideosrc takes it where it finds no other camera.
  const std::size_t rank = inspect.find("\n  Rank ");
  ASSERT_NE(rank, std::string::npos) << inspect;
  const std::string rankLine = inspect.substr(rank + 1, inspect.find('\n', rank + 1) - rank - 1);
  EXPECT_NE(rankLine.find(" marginal (64)"), std::string::npos) << rankLine;
  EXPECT_NE(inspect.find("one driver and one board per process"), std::string::npos);
  // Every property the element adds to its base classes, with its description.
  GstElement* element = gst_element_factory_make("orvcapsrc", nullptr);
  ASSERT_NE(element, nullptr);
  guint count = 0;
  GParamSpec** properties = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
  guint own = 0;
  for (guint i = 0; i < count; ++i) {
    if (properties[i]->owner_type != G_OBJECT_TYPE(element)) continue;
    ++own;
    std::string name = g_param_spec_get_name(properties[i]);
    const char* blurb = g_param_spec_get_blurb(properties[i]);
    ASSERT_NE(blurb, nullptr) << name;
    EXPECT_GT(std::string(blurb).size(), name.size()) << name << " is not described";
    EXPECT_NE(inspect.find("  " + name + " "), std::string::npos) << name;
    EXPECT_NE(inspect.find(blurb), std::string::npos) << name;
  }
  g_free(properties);
  EXPECT_GT(own, 0u);
  // The element's own properties include those of the picture, the format, the stream, the board
  // and the platform.
  for (const char* name : {"input", "standard", "brightness", "contrast", "color", "filter", "bob", "buffers", "fast",
                           "board", "source", "fault", "registry", "driver", "trace"}) {
    GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
    ASSERT_NE(property, nullptr) << name;
    EXPECT_EQ(property->owner_type, G_OBJECT_TYPE(element)) << name;
  }
  gst_object_unref(element);
}

}  // namespace
}  // namespace orvcap_test
