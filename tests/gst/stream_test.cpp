// The buffers of orvcapsrc: timestamps from the frames' capture times on the stream clock, a
// frame period's duration, EOS after num-buffers, and the driver's skips as gaps with a QoS
// message for each.
#include <algorithm>
#include <ostream>

#include "gst/gst_fixture.h"

namespace orvcap_test {
namespace {

// The board's source runs at the NTSC frame rate, so a frame is captured at the source frame
// nearest its time: a capture time is within this of the stream's own period.
constexpr GstClockTime kSourceJitter = 2 * GST_MSECOND;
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

// Each buffer's offsets are its frame's number since the element started, and the first one
// after each start is a discontinuity, the others not.
void ExpectNumberedFromTheStart(const std::vector<SeenBuffer>& buffers) {
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    EXPECT_EQ(buffers[i].offset, i) << "buffer " << i;
    EXPECT_EQ(buffers[i].offsetEnd, i + 1) << "buffer " << i;
    EXPECT_EQ(buffers[i].discont, i == 0) << "buffer " << i;
  }
}

TEST_F(GstSourceTest, BuffersAreNumberedByFrameAndTheFirstAfterEachStartIsADiscontinuity) {
  // One pipeline run twice: the second start numbers its frames from 0 again and stamps them from
  // 0, its first a discontinuity again.
  std::string error;
  GstElement* pipeline = ParsePipeline(Source("fast=true num-buffers=6") + " ! fakesink", error);
  ASSERT_NE(pipeline, nullptr) << error;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    PipelineRun run = RunToEnd(pipeline);
    EXPECT_TRUE(run.eos) << run.error;
    ASSERT_EQ(run.buffers.size(), 6u);
    EXPECT_EQ(run.buffers[0].pts, 0u);
    ExpectNumberedFromTheStart(run.buffers);
  }
  gst_object_unref(pipeline);
}

// The buffers a harness's sink takes, `count` of them, or fewer where none comes.
std::vector<SeenBuffer> Pull(GstHarness* h, std::size_t count) {
  std::vector<SeenBuffer> seen;
  while (seen.size() < count) {
    GstBuffer* buffer = gst_harness_pull(h);
    if (buffer == nullptr) break;
    seen.push_back(SeenOf(buffer));
    gst_buffer_unref(buffer);
  }
  return seen;
}

TEST_F(GstSourceTest, NonLiveANewSizeAndRateMidStreamGoOnFromTheLastFrame) {
  constexpr gsize kQcifBytes = 176 * 144 * 2, kQvgaBytes = 320 * 240 * 2;
  constexpr GstClockTime kThirtyPerSecond = GST_SECOND / 30;
  constexpr std::size_t kEach = 5;
  // Each push waits for the test's pull, so that the source does not run ahead of the change.
  GstHarness* h = Harness("video/x-raw,width=176,height=144,framerate=30/1");
  gst_harness_set_blocking_push_mode(h);
  gst_harness_play(h);
  std::vector<SeenBuffer> seen = Pull(h, kEach);
  // Downstream now takes another size at another rate: the element sets the driver's format
  // again and starts a new stream, whose capture times begin at 0 again. The buffers pushed
  // before the change reached the element come first.
  gst_harness_set_sink_caps_str(h, "video/x-raw,width=320,height=240,framerate=15/1");
  auto ofTheNewSize = [&] { return seen.size() > kEach && seen.back().size == kQvgaBytes; };
  while (seen.size() < 4 * kEach && !ofTheNewSize()) {
    std::vector<SeenBuffer> one = Pull(h, 1);
    if (one.empty()) break;
    seen.push_back(one[0]);
  }
  const std::size_t changed = seen.size() - 1;
  for (const SeenBuffer& b : Pull(h, kEach - 1)) seen.push_back(b);
  gst_harness_teardown(h);

  ASSERT_EQ(seen.size(), changed + kEach);
  ASSERT_EQ(seen[changed].size, kQvgaBytes) << "no buffer of the new size";
  const std::vector<SeenBuffer> before(seen.begin(), seen.begin() + static_cast<std::ptrdiff_t>(changed));
  const std::vector<SeenBuffer> after(seen.begin() + static_cast<std::ptrdiff_t>(changed), seen.end());
  for (const SeenBuffer& b : before) EXPECT_EQ(b.size, kQcifBytes);
  for (const SeenBuffer& b : after) EXPECT_EQ(b.size, kQvgaBytes);
  ExpectFramePaced(before, kThirtyPerSecond);
  ExpectFramePaced(after, kFifteenPerSecond);
  // The new stream's first frame begins where the last frame of the old one ended, and the frames
  // are numbered on.
  EXPECT_EQ(after.front().pts, before.back().pts + before.back().duration);
  ExpectNumberedFromTheStart(seen);
}

struct Rate {
  int numerator, denominator;
  // How far apart frames come where not one period: at a rate above the source's, the driver
  // takes a frame at every frame event.
  GstClockTime spacing = 0;
  friend void PrintTo(const Rate& r, std::ostream* os) { *os << r.numerator << "/" << r.denominator; }
};

class RateTest : public GstSourceTest, public ::testing::WithParamInterface<Rate> {};

TEST_P(RateTest, EveryRateOfTheOfferIsTheStreamsFramePeriod) {
  const Rate rate = GetParam();
  PipelineRun run = Run(Source("fast=true num-buffers=4") + " ! video/x-raw,width=176,height=144,framerate=" +
                        std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator) + " ! fakesink");
  EXPECT_TRUE(run.eos) << run.error;
  const std::vector<SeenBuffer>& seen = run.buffers;
  ASSERT_EQ(seen.size(), 4u);
  const GstClockTime period = gst_util_uint64_scale_int(GST_SECOND, rate.denominator, rate.numerator);
  const GstClockTime spacing = rate.spacing != 0 ? rate.spacing : period;
  // Frame i is captured at the source frame nearest its time on the stream's schedule, i frames
  // from the stream's start.
  EXPECT_EQ(seen[0].pts, 0u);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].duration, period) << "buffer " << i;
    const GstClockTime due = i * spacing;
    EXPECT_LE(seen[i].pts, due + kSourceFrame) << "buffer " << i;
    EXPECT_GE(seen[i].pts + kSourceFrame, due) << "buffer " << i;
  }
}

// The slowest and the fastest rate of the offer, and rates between.
INSTANTIATE_TEST_SUITE_P(Rates, RateTest,
                         ::testing::Values(Rate{1, 10}, Rate{1, 5}, Rate{2, 3}, Rate{30000, 1001},
                                           Rate{1000, 1, kSourceFrame}),
                         [](const auto& test) {
                           return std::to_string(test.param.numerator) + "_" + std::to_string(test.param.denominator);
                         });

TEST_F(GstSourceTest, RatesOutsideTheOfferAreNotNegotiated) {
  for (const char* rate : {"1/11", "1001/1", "0/1"}) {
    SCOPED_TRACE(rate);
    PipelineRun run = Run(Source("fast=true num-buffers=1") + " ! video/x-raw,framerate=" + rate + " ! fakesink");
    EXPECT_FALSE(run.eos);
    EXPECT_TRUE(run.buffers.empty());
    EXPECT_NE(run.error, "");
  }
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
