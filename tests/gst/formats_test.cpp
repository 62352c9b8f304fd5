// The formats orvcapsrc offers besides its own RGB15: YUY2, NV12 and I420, made from the driver's
// frames, whose colour bars are those videoconvert makes of the RGB15 frames; the sizes each
// format can hold; and an encoder linked straight to the element, without videoconvert.
#include <gst/video/video.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "gst/gst_fixture.h"
#include "support/shell.h"

namespace orvcap_test {
namespace {

// Each bar is 320 / 8 = 40 pixels wide. Both sizes are even, as the chroma offsets in PixelOf
// need.
constexpr int kWidth = 320, kHeight = 240;
constexpr int kBarCount = 8;  // the seven 75% bars and black, across the whole width
// Rows within the bars, away from their top edge and from the band under them.
constexpr int kBarRows[] = {kHeight / 10, kHeight / 3, kHeight / 2};
// videoconvert and the element's conversion round and filter their own way.
constexpr int kLevelTolerance = 3;

struct Yuv {
  int y, u, v;
};

// The Y'CbCr of pixel (x, y) of a frame in one of the YUV formats.
Yuv PixelOf(const PulledFrame& frame, int x, int y) {
  // Reads through unsigned char, so that a sample above 127 does not turn negative where the
  // plane's bytes are signed.
  auto at = [&](int plane, std::size_t offset) {
    return static_cast<unsigned char>(frame.planes[static_cast<std::size_t>(plane)][offset]);
  };
  // The offsets come from the width alone, so the planes must hold their rows without padding.
  const auto width = static_cast<std::size_t>(GST_VIDEO_INFO_WIDTH(&frame.info));
  const auto row = static_cast<std::size_t>(y), column = static_cast<std::size_t>(x);
  switch (GST_VIDEO_INFO_FORMAT(&frame.info)) {
    case GST_VIDEO_FORMAT_YUY2: {
      // Two neighbouring pixels share four bytes, Y U Y V. Pixel (21, 0) has its luma at byte 42;
      // its pair starts at 21 / 2 * 4 = 40, with U at 41 and V at 43.
      const std::size_t pair = row * width * 2 + column / 2 * 4;
      return {at(0, row * width * 2 + column * 2), at(0, pair + 1), at(0, pair + 3)};
    }
    case GST_VIDEO_FORMAT_NV12: {
      // One U, V byte pair serves a block of 2x2 pixels. At width 320, pixel (21, 25) finds U at
      // 12 * 320 + 20 = 3860 in plane 1 and V right after it.
      const std::size_t chroma = row / 2 * width + column / 2 * 2;
      return {at(0, row * width + column), at(1, chroma), at(1, chroma + 1)};
    }
    case GST_VIDEO_FORMAT_I420: {
      // U and V have a plane each, half as wide and half as high: at width 320, pixel (21, 25)
      // reads byte 12 * 160 + 10 = 1930 of both.
      const std::size_t chroma = row / 2 * (width / 2) + column / 2;
      return {at(0, row * width + column), at(1, chroma), at(2, chroma)};
    }
    default:
      // ADD_FAILURE and not FAIL, which returns without a value and so cannot stand in this
      // function.
      ADD_FAILURE() << "not a YUV format: " << GST_VIDEO_INFO_NAME(&frame.info);
      return {};
  }
}

// The frames of `description`'s appsink named "sink".
std::vector<PulledFrame> Frames(const std::string& description) {
  std::vector<PulledFrame> frames;
  std::string error;
  GstElement* pipeline = ParsePipeline(description, error);
  EXPECT_NE(pipeline, nullptr) << error;
  if (pipeline == nullptr) return frames;
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  while (std::optional<PulledFrame> frame = PullFrame(sink)) frames.push_back(std::move(*frame));
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  return frames;
}

class ConvertedFormatTest : public GstSourceTest, public ::testing::WithParamInterface<const char*> {};

// Runs the source twice with the same settings, once asked for the YUV format directly and once
// for RGB15 with videoconvert behind it, then compares the middle of each bar in frames of the
// same index.
TEST_P(ConvertedFormatTest, TheFramesHoldTheBarsAsVideoconvertMakesThemOfRgb15) {
  const std::string format = GetParam();
  const std::string size = "width=" + std::to_string(kWidth) + ",height=" + std::to_string(kHeight);
  const std::string source = Source("fast=true num-buffers=3");
  // No videoconvert between the element and the sink.
  std::vector<PulledFrame> own =
      Frames(source + " ! video/x-raw,format=" + format + "," + size + " ! appsink name=sink sync=false");
  std::vector<PulledFrame> converted =
      Frames(source + " ! video/x-raw,format=RGB15," + size + " ! videoconvert ! video/x-raw,format=" + format +
             " ! appsink name=sink sync=false");
  ASSERT_EQ(own.size(), 3u);
  ASSERT_EQ(converted.size(), 3u);
  for (std::size_t f = 0; f < own.size(); ++f) {
    ASSERT_STREQ(GST_VIDEO_INFO_NAME(&own[f].info), format.c_str());
    for (int row : kBarRows) {
      for (int bar = 0; bar < kBarCount; ++bar) {
        // The middle of the bar: x is 20 for bar 0, 60 for bar 1 and 300 for bar 7. That far from
        // the edges, chroma blended across two bars does not reach it.
        const int x = bar * kWidth / kBarCount + kWidth / kBarCount / 2;
        const Yuv mine = PixelOf(own[f], x, row), theirs = PixelOf(converted[f], x, row);
        SCOPED_TRACE("frame " + std::to_string(f) + " bar " + std::to_string(bar) + " row " + std::to_string(row));
        EXPECT_NEAR(mine.y, theirs.y, kLevelTolerance);
        EXPECT_NEAR(mine.u, theirs.u, kLevelTolerance);
        EXPECT_NEAR(mine.v, theirs.v, kLevelTolerance);
      }
    }
    // The bars themselves: white at the left, black at the right, in limited range.
    EXPECT_GT(PixelOf(own[f], kWidth / kBarCount / 2, kHeight / 2).y, 150);
    // At x = 300, the middle of the last bar. Black is luma 16 in limited range, while 75% white
    // is about 16 + 0.75 * 219 = 180, well over the loose bound above.
    EXPECT_EQ(PixelOf(own[f], kWidth - kWidth / kBarCount / 2, kHeight / 2).y, 16);
  }
}

INSTANTIATE_TEST_SUITE_P(Yuv, ConvertedFormatTest, ::testing::Values("YUY2", "NV12", "I420"),
                         [](const auto& test) { return std::string(test.param); });

// A format and size downstream asks for, and whether the element gives it.
struct Asked {
  const char* format;
  int width, height;
  bool given;
  friend void PrintTo(const Asked& a, std::ostream* os) { *os << a.format << " " << a.width << "x" << a.height; }
};

class FormatSizeTest : public GstSourceTest, public ::testing::WithParamInterface<Asked> {};

TEST_P(FormatSizeTest, EachFormatTakesTheSizesItsChromaCanHold) {
  const Asked asked = GetParam();
  PipelineRun run = Run(Source("fast=true num-buffers=2") + " ! video/x-raw,format=" + asked.format + ",width=" +
                        std::to_string(asked.width) + ",height=" + std::to_string(asked.height) + " ! fakesink");
  if (asked.given) {
    EXPECT_TRUE(run.eos) << run.error;
    ASSERT_EQ(run.buffers.size(), 2u);
    GstVideoInfo info;
    // GStreamer's default layout rounds rows up to 4 bytes: RGB15 at 123x77 has 246 bytes of
    // pixels in a 248-byte row, so a buffer takes 248 * 77 = 19096 bytes.
    ASSERT_TRUE(gst_video_info_set_format(&info, gst_video_format_from_string(asked.format),
                                          static_cast<guint>(asked.width), static_cast<guint>(asked.height)));
    EXPECT_EQ(run.buffers[0].size, GST_VIDEO_INFO_SIZE(&info));
  } else {
    EXPECT_FALSE(run.eos);
    EXPECT_TRUE(run.buffers.empty());
    EXPECT_NE(run.error, "");
  }
}

// YUY2 halves the chroma across only, so 124x77 passes and 123x76 does not. NV12 and I420 halve it
// both ways, so an odd height (124x77) or an odd width (123x78) is refused. RGB15 shares no chroma
// and takes 123x77.
INSTANTIATE_TEST_SUITE_P(Sizes, FormatSizeTest,
                         ::testing::Values(Asked{"RGB15", 123, 77, true}, Asked{"YUY2", 124, 77, true},
                                           Asked{"YUY2", 123, 76, false}, Asked{"NV12", 124, 78, true},
                                           Asked{"NV12", 124, 77, false}, Asked{"I420", 123, 78, false},
                                           Asked{"I420", 176, 144, true}, Asked{"I420", 2048, 4096, true}),
                         [](const auto& test) {
                           return std::string(test.param.format) + "_" + std::to_string(test.param.width) + "x" +
                                  std::to_string(test.param.height);
                         });

TEST_F(GstSourceTest, TheOfferListsRgb15FirstThenTheYuvFormatsAtBt601) {
  GstElement* element = gst_element_factory_make("orvcapsrc", nullptr);
  ASSERT_NE(element, nullptr);
  GstPad* pad = gst_element_get_static_pad(element, "src");
  GstCaps* caps = gst_pad_query_caps(pad, nullptr);
  std::vector<std::string> formats;
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    const GstStructure* s = gst_caps_get_structure(caps, i);
    const GValue* field = gst_structure_get_value(s, "format");
    ASSERT_NE(field, nullptr);
    std::vector<std::string> here;
    // A structure may hold one format as a plain string or several as a list; both end up in
    // "here" in their order.
    if (GST_VALUE_HOLDS_LIST(field)) {
      for (guint j = 0; j < gst_value_list_get_size(field); ++j) {
        here.emplace_back(g_value_get_string(gst_value_list_get_value(field, j)));
      }
    } else {
      here.emplace_back(g_value_get_string(field));
    }
    const char* colorimetry = gst_structure_get_string(s, "colorimetry");
    for (const std::string& f : here) {
      // The YUV formats are limited-range BT.601 at every size, as the element converts them.
      if (f != "RGB15") {
        EXPECT_STREQ(colorimetry, "bt601") << f;
      }
      // A format that several structures repeat keeps its first place, so the list compared below
      // is in the order of first offer.
      if (std::find(formats.begin(), formats.end(), f) == formats.end()) formats.push_back(f);
    }
  }
  EXPECT_EQ(formats, (std::vector<std::string>{"RGB15", "YUY2", "NV12", "I420"}));
  gst_caps_unref(caps);
  gst_object_unref(pad);
  gst_object_unref(element);
}

TEST_F(GstSourceTest, AnEncoderLinksToTheElementWithoutVideoconvert) {
  GstElementFactory* encoder = gst_element_factory_find("x264enc");
  if (encoder == nullptr) GTEST_SKIP() << "x264enc is needed";
  gst_object_unref(encoder);
  if (!HaveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is needed";
  const std::string path = dir_.File("video.mp4");
  // The caps name no format, so the element and the encoder must agree on one by themselves.
  // mp4mux completes the file at the end of the stream, hence the check for it before ffprobe
  // reads the file.
  PipelineRun run = Run(Source("fast=true num-buffers=10") +
                        " ! video/x-raw,width=320,height=240 ! x264enc ! mp4mux ! filesink location=" + path);
  ASSERT_TRUE(run.eos) << run.error;
  // With -count_frames ffprobe decodes the stream, so the 10 is counted from the pictures, one for
  // each source buffer.
  EXPECT_EQ(Shell("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                  "stream=codec_name,width,height,nb_read_frames -of default=nokey=1:noprint_wrappers=1 '" +
                  path + "'"),
            "h264\n320\n240\n10\n");
}

}  // namespace
}  // namespace orvcap_test
