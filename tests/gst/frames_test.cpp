// The pixels orvcapsrc hands downstream are the ones the tool's capture writes: the same frames of
// a moving clip on the board's input, played from the stream's start on the virtual clock, byte for
// byte, the rows turned top-down and laid out at the buffers' stride. (The board's own pictures
// carry the time since the board started, which differs between two runs.)
#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <sstream>

#include "gst/gst_fixture.h"
#include "support/shell.h"
#include "support/test_media.h"
#include "tool.h"

namespace orvcap_test {
namespace {

constexpr int kFrames = 5;
constexpr std::size_t kBytesPerPixel = 2;

struct Size {
  int width, height;
};

// The frames of `description`'s appsink named "sink", each as its rows of pixels top-down without
// the stride's padding.
std::vector<std::string> PulledFrames(const std::string& description, std::string& error) {
  std::vector<std::string> frames;
  GstElement* pipeline = ParsePipeline(description, error);
  if (pipeline == nullptr) return frames;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
    GstVideoInfo info;
    GstVideoFrame video;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) ||
        !gst_video_frame_map(&video, &info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
      error = "a sample that does not map as video";
      gst_sample_unref(sample);
      break;
    }
    std::string pixels;
    const auto* plane = static_cast<const char*>(GST_VIDEO_FRAME_PLANE_DATA(&video, 0));
    const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&video, 0));
    const std::size_t row = kBytesPerPixel * static_cast<std::size_t>(GST_VIDEO_INFO_WIDTH(&info));
    for (int y = 0; y < GST_VIDEO_INFO_HEIGHT(&info); ++y) pixels.append(plane + y * stride, row);
    gst_video_frame_unmap(&video);
    gst_sample_unref(sample);
    frames.push_back(std::move(pixels));
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return frames;
}

class FramesTest : public GstSourceTest, public ::testing::WithParamInterface<Size> {
 protected:
  void SetUp() override {
    GstSourceTest::SetUp();
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed to make the clip and read the tool's capture";
    ASSERT_TRUE(MakeMedia(clip_, "-f lavfi -i testsrc2=s=320x240:r=30000/1001", "-frames:v 30 -c:v ffv1"));
  }
  const std::string clip_ = dir_.File("clip.mkv");
};

TEST_P(FramesTest, TheElementsFramesAreTheToolsCaptureByteForByte) {
  const Size size = GetParam();
  const std::string geometry = std::to_string(size.width) + "x" + std::to_string(size.height);
  const std::string avi = dir_.File("tool.avi");
  std::ostringstream out, err;
  ASSERT_EQ(tool::RunTool({"--registry", Registry(), "--driver", std::string(ORVCAP_BIN_DIR) + "/orvcap.drv",
                           "--source", "composite=file:" + clip_, "capture", "-o", avi, "--frames",
                           std::to_string(kFrames), "--fast", "--rate", "15", "--size", geometry},
                          out, err),
            tool::kExitOk)
      << err.str();
  const std::string toolPixels = Shell("ffmpeg -v error -i '" + avi + "' -f rawvideo -pix_fmt rgb555le -");
  const std::size_t frameBytes = kBytesPerPixel * static_cast<std::size_t>(size.width) * size.height;
  ASSERT_EQ(toolPixels.size(), kFrames * frameBytes);

  std::string error;
  std::vector<std::string> frames =
      PulledFrames(Source("fast=true source=composite=file:" + clip_ + " num-buffers=" + std::to_string(kFrames)) +
                       " ! video/x-raw,width=" + std::to_string(size.width) + ",height=" + std::to_string(size.height) +
                       ",framerate=15/1 ! appsink name=sink sync=false",
                   error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) {
    // Not EXPECT_EQ on the strings: a difference would print kilobytes of pixels.
    EXPECT_TRUE(frames[i] == toolPixels.substr(i * frameBytes, frameBytes)) << "frame " << i << " at " << geometry;
  }
}

// Rows that fill their stride, and rows padded to it.
INSTANTIATE_TEST_SUITE_P(Sizes, FramesTest, ::testing::Values(Size{176, 144}, Size{123, 77}, Size{640, 480}),
                         [](const auto& test) {
                           return std::to_string(test.param.width) + "x" + std::to_string(test.param.height);
                         });

}  // namespace
}  // namespace orvcap_test
