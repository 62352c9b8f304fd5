// The buffers of orvcapsrc: timestamps from the frames' capture times on the stream clock, a
// frame period's duration, EOS after num-buffers, and the driver's skips as gaps with a QoS
// message for each.
#include <algorithm>

#include "gst/gst_fixture.h"

namespace orvcap_test {
namespace {

constexpr GstClockTime kFifteenPerSecond = GST_SECOND / 15;
// The board's source runs at the NTSC frame rate, so a frame is captured at the source frame
// nearest its time: a capture time is within this of the stream's own period.
constexpr GstClockTime kSourceJitter = 2 * GST_MSECOND;
// In real time a capture time is the platform clock's millisecond when the frame event was
// delivered; on a loaded machine (the sanitizer build, tests in parallel) a delivery is late by a
// few of them, so two frames a source frame apart may be stamped closer by that much. Under the
// sanitizers, with the whole suite running beside, a delivery has been seen 10 ms late.
constexpr GstClockTime kLiveJitter = (ORVCAP_SANITIZED ? 25 : 10) * GST_MSECOND;

// The NTSC frame period of the board's source, at which the capture engine's frame events come.
constexpr GstClockTime kSourceFrame = GST_SECOND * 1001 / 30000;

// Durations of one period, and from the second frame on one period between frames. The first
// frame is the one at the stream's start, whatever the phase of the source's frames then.
void ExpectFramePaced(const std::vector<SeenBuffer>& buffers, GstClockTime period) {
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    EXPECT_EQ(buffers[i].duration, period) << "buffer " << i;
    if (i == 0) continue;
    ASSERT_GT(buffers[i].pts, buffers[i - 1].pts) << "buffer " << i;
    if (i == 1) continue;
    GstClockTime step = buffers[i].pts - buffers[i - 1].pts;
    EXPECT_LE(step, period + kSourceJitter) << "buffer " << i;
    EXPECT_GE(step + kSourceJitter, period) << "buffer " << i;
  }
}

TEST_F(GstSourceTest, FastBuffersAreStampedWithTheirStreamTimesAndEndWithEos) {
  PipelineRun run = Run(Source("fast=true num-buffers=20") + " ! video/x-raw,framerate=15/1 ! fakesink");
  EXPECT_TRUE(run.eos) << run.error;
  ASSERT_EQ(run.buffers.size(), 20u);
  // The stream's first frame at stream time 0; every capture time is a whole millisecond of it.
  EXPECT_EQ(run.buffers[0].pts, 0u);
  for (const SeenBuffer& b : run.buffers) EXPECT_EQ(b.pts % GST_MSECOND, 0u) << b.pts;
  ExpectFramePaced(run.buffers, kFifteenPerSecond);
}

TEST_F(GstSourceTest, NumBuffersEndsWithEosAfterExactlyThatMany) {
  GstHarness* h = Harness("video/x-raw,framerate=30/1");
  g_object_set(h->element, "num-buffers", 7, nullptr);
  gst_harness_play(h);
  for (int i = 0; i < 7; ++i) {
    GstBuffer* buffer = gst_harness_pull(h);
    ASSERT_NE(buffer, nullptr) << "buffer " << i;
    gst_buffer_unref(buffer);
  }
  bool eos = false;
  while (GstEvent* event = gst_harness_pull_event(h)) {
    eos = eos || GST_EVENT_TYPE(event) == GST_EVENT_EOS;
    gst_event_unref(event);
    if (eos) break;
  }
  EXPECT_TRUE(eos);
  EXPECT_EQ(gst_harness_buffers_received(h), 7u);
  gst_harness_teardown(h);
}

TEST_F(GstSourceTest, LiveBuffersFollowTheRunningTimeAtTheFrameRate) {
  PipelineRun run = Run(Source("num-buffers=8") + " ! fakesink sync=true");
  EXPECT_TRUE(run.eos) << run.error;
  ASSERT_EQ(run.buffers.size(), 8u);
  // The first frame was captured after the pipeline went to PLAYING, within a frame or two.
  EXPECT_LT(run.buffers[0].pts, 2 * kFifteenPerSecond);
  // In real time a late frame event makes the driver take the next frames at the source's own
  // rate until it is back on its schedule; so frames are at least one source frame apart, and
  // never ahead of the schedule by more than the source frame each capture time may lie before
  // the event that took it.
  for (std::size_t i = 0; i < run.buffers.size(); ++i) {
    EXPECT_EQ(run.buffers[i].duration, kFifteenPerSecond) << "buffer " << i;
    if (i == 0) continue;
    ASSERT_GT(run.buffers[i].pts, run.buffers[i - 1].pts) << "buffer " << i;
    EXPECT_GE(run.buffers[i].pts - run.buffers[i - 1].pts + kLiveJitter, kSourceFrame) << "buffer " << i;
  }
  EXPECT_GE(run.buffers.back().pts - run.buffers[0].pts + 2 * kSourceFrame, 7 * kFifteenPerSecond);
}

TEST_F(GstSourceTest, SkippedFramesAreGapsWithAQosMessageForEachSkip) {
  // One buffer queued to the driver and downstream taking 200 ms a frame: at the frame events in
  // between the driver has no buffer and skips them.
  PipelineRun run = Run(Source("buffers=1 num-buffers=6") + " ! identity sleep-time=200000 ! fakesink sync=false");
  EXPECT_TRUE(run.eos) << run.error;
  ASSERT_EQ(run.buffers.size(), 6u);
  ASSERT_FALSE(run.qos.empty());
  // Each skip lies in a gap after a frame: between two frames, or after the last one (skipped
  // while the last frame waited for downstream).
  std::vector<std::size_t> skipsInGap(run.buffers.size() + 1, 0);
  for (const SeenQos& qos : run.qos) {
    auto after = std::find_if(run.buffers.begin(), run.buffers.end(),
                              [&](const SeenBuffer& b) { return b.pts > qos.timestamp; });
    ASSERT_NE(after, run.buffers.begin()) << qos.timestamp;
    EXPECT_GT(qos.timestamp, (after - 1)->pts);
    skipsInGap[after - run.buffers.begin()] += 1;
  }
  // The skipped frame events and the ones that captured the frames after the first lie a source
  // frame apart: the frames span at least that many source frames. (Counted over the whole run: a
  // skip whose time lies at the edge of a gap may be told in the next one on a loaded machine.)
  std::size_t skipsBetween = 0;
  for (std::size_t i = 1; i < run.buffers.size(); ++i) skipsBetween += skipsInGap[i];
  const GstClockTime span = run.buffers.back().pts - run.buffers.front().pts;
  EXPECT_GE(span + kLiveJitter, (skipsBetween + run.buffers.size() - 1) * kSourceFrame);
  // The QoS statistics count the skips so far.
  for (std::size_t i = 0; i < run.qos.size(); ++i) EXPECT_EQ(run.qos[i].dropped, i + 1);
}

}  // namespace
}  // namespace orvcap_test
