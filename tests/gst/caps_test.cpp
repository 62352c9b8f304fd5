// What orvcapsrc offers and what it captures: each size downstream asks for is the driver's
// capture format (set with DVM_FORMAT), the capture table's sizes and any other size alike, up to
// the frame that fills one block of client memory; an open size is the driver's own format at the
// tool's rate.
#include <gst/video/video.h>

#include <ostream>

#include "client/dib_stride.h"
#include "gst/gst_fixture.h"
#include "win16/kernel/memory.h"
#include "writers/video_writer.h"

namespace orvcap_test {
namespace {

struct Size {
  int width, height;
};

class CapsTest : public GstSourceTest, public ::testing::WithParamInterface<Size> {};

// The first buffer of a harness whose sink asks for `caps`, and the caps the source settled on.
struct Negotiated {
  GstVideoInfo info{};
  gsize bufferSize = 0;
  bool ok = false;
};

Negotiated PullOne(GstHarness* h) {
  Negotiated result;
  gst_harness_play(h);
  GstBuffer* buffer = gst_harness_pull(h);
  if (buffer == nullptr) return result;
  result.bufferSize = gst_buffer_get_size(buffer);
  gst_buffer_unref(buffer);
  GstCaps* caps = gst_pad_get_current_caps(h->sinkpad);
  result.ok = caps != nullptr && gst_video_info_from_caps(&result.info, caps);
  if (caps != nullptr) gst_caps_unref(caps);
  return result;
}

TEST_P(CapsTest, TheSizeAskedIsTheFramesSize) {
  const Size size = GetParam();
  GstHarness* h = Harness("video/x-raw,width=" + std::to_string(size.width) + ",height=" + std::to_string(size.height) +
                          ",framerate=30/1");
  Negotiated n = PullOne(h);
  gst_harness_teardown(h);
  ASSERT_TRUE(n.ok);
  EXPECT_EQ(GST_VIDEO_INFO_FORMAT(&n.info), GST_VIDEO_FORMAT_RGB15);
  EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&n.info), size.width);
  EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&n.info), size.height);
  EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&n.info), 30);
  EXPECT_EQ(GST_VIDEO_INFO_FPS_D(&n.info), 1);
  // A whole frame of that size: rows of 2 bytes a pixel padded to 4, as the driver's DIB.
  EXPECT_EQ(n.bufferSize, client::DibStride(size.width) * static_cast<gsize>(size.height));
}

// Lines of the capture table (first, QCIF, CIF, last), then sizes DVM_FORMAT takes that the table
// does not hold, odd widths among them.
INSTANTIATE_TEST_SUITE_P(TableAndFreeSizes, CapsTest,
                         ::testing::Values(Size{40, 30}, Size{176, 144}, Size{352, 288}, Size{640, 480}, Size{300, 200},
                                           Size{123, 77}, Size{721, 13}),
                         [](const auto& test) {
                           return std::to_string(test.param.width) + "x" + std::to_string(test.param.height);
                         });

TEST_F(GstSourceTest, AnOpenSizeIsTheDriversFormatAtFifteenFramesASecond) {
  // A fresh registry store: the driver's format is its default line of the capture table, QCIF.
  GstHarness* h = Harness("video/x-raw");
  Negotiated n = PullOne(h);
  gst_harness_teardown(h);
  ASSERT_TRUE(n.ok);
  EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&n.info), 176);
  EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&n.info), 144);
  EXPECT_EQ(GST_VIDEO_INFO_FPS_N(&n.info), 15);
  EXPECT_EQ(GST_VIDEO_INFO_FPS_D(&n.info), 1);
}

TEST_F(GstSourceTest, ASizeOutsideTheOfferIsNotNegotiated) {
  PipelineRun run = Run(Source("fast=true num-buffers=1") + " ! video/x-raw,width=5000,height=10 ! fakesink");
  EXPECT_FALSE(run.eos);
  EXPECT_TRUE(run.buffers.empty());
  EXPECT_NE(run.error, "");
}

TEST_F(GstSourceTest, AFrameLargerThanABufferOfClientMemoryIsRefusedByName) {
  // 4094 x 4096 frames are 32 MiB, more than one block of segmented client memory holds.
  PipelineRun run = Run(Source("fast=true num-buffers=1") + " ! video/x-raw,width=4094,height=4096 ! fakesink");
  EXPECT_TRUE(run.buffers.empty());
  EXPECT_NE(run.error.find("more than a frame buffer of segmented client memory holds"), std::string::npos)
      << run.error;
}

// Sizes at the edge of one block of segmented client memory: a frame that fills the block
// exactly, the largest at the widest width, and one line or one pixel more of each.
struct Edge {
  int width, height;
  bool fits;
  friend void PrintTo(const Edge& e, std::ostream* os) { *os << e.width << "x" << e.height; }
};

class LargestFrameTest : public GstSourceTest, public ::testing::WithParamInterface<Edge> {};

TEST_P(LargestFrameTest, AFrameUpToOneBlockOfClientMemoryIsCapturedAndNoLarger) {
  const Edge edge = GetParam();
  const std::size_t frameBytes = client::DibStride(edge.width) * static_cast<std::size_t>(edge.height);
  ASSERT_EQ(frameBytes <= win16::kMaxBlockSize, edge.fits) << frameBytes;
  PipelineRun run =
      Run(Source("fast=true num-buffers=1 buffers=1") + " ! video/x-raw,width=" + std::to_string(edge.width) +
          ",height=" + std::to_string(edge.height) + " ! fakesink");
  if (edge.fits) {
    EXPECT_TRUE(run.eos) << run.error;
    ASSERT_EQ(run.buffers.size(), 1u);
    EXPECT_EQ(run.buffers[0].size, frameBytes);
  } else {
    EXPECT_TRUE(run.buffers.empty());
    EXPECT_NE(run.error.find(std::to_string(frameBytes) +
                             " bytes, more than a frame buffer of segmented client memory holds"),
              std::string::npos)
        << run.error;
  }
}

INSTANTIATE_TEST_SUITE_P(OneBlock, LargestFrameTest,
                         ::testing::Values(Edge{2048, 4096, true}, Edge{4094, 2049, true}, Edge{2049, 4096, false},
                                           Edge{4094, 2050, false}),
                         [](const auto& test) {
                           return std::to_string(test.param.width) + "x" + std::to_string(test.param.height);
                         });

}  // namespace
}  // namespace orvcap_test
