// orvcapsrc as a live source: the latency it answers (one frame period at least, the frames its
// buffers hold at most), and a pipeline paused and played again, after which its buffers are
// stamped at the pipeline's running time again, not at the stream time that went on meanwhile,
// and the frame events skipped meanwhile are not told as gaps.
#include <mutex>
#include <ostream>
#include <vector>

#include "gst/gst_fixture.h"

namespace orvcap_test {
namespace {

constexpr gulong kPollMicros = 10 * 1000;
constexpr int kPolls = 1000;  // 10 s

// Polls `ready` until it holds, for at most kPolls times kPollMicros.
template <class Ready>
bool AwaitTrue(Ready&& ready) {
  for (int i = 0; i < kPolls; ++i) {
    if (ready()) return true;
    g_usleep(kPollMicros);
  }
  return ready();
}

// The running time of `element`'s pipeline now.
GstClockTime RunningTime(GstElement* element) {
  GstClock* clock = gst_element_get_clock(element);
  if (clock == nullptr) return GST_CLOCK_TIME_NONE;
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  return now - gst_element_get_base_time(element);
}

struct LatencyCase {
  const char* name;
  const char* properties;  // of the source
  int numerator, denominator;
  guint buffers;
  bool live;
  friend void PrintTo(const LatencyCase& c, std::ostream* os) { *os << c.name; }
};

class LatencyTest : public GstSourceTest, public ::testing::WithParamInterface<LatencyCase> {};

TEST_P(LatencyTest, ALiveSourceIsLateByOneFrameAndHoldsItsBuffersWorth) {
  const LatencyCase& c = GetParam();
  std::string error;
  GstElement* pipeline =
      ParsePipeline(Source(c.properties) + " ! video/x-raw,framerate=" + std::to_string(c.numerator) + "/" +
                        std::to_string(c.denominator) + " ! fakesink",
                    error);
  ASSERT_NE(pipeline, nullptr) << error;
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstPad* pad = gst_element_get_static_pad(src, "src");
  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  const bool negotiated = AwaitTrue([&] { return gst_pad_has_current_caps(pad) != FALSE; });
  GstQuery* query = gst_query_new_latency();
  const bool answered = gst_pad_query(pad, query) != FALSE;
  gboolean live = FALSE;
  GstClockTime min = GST_CLOCK_TIME_NONE, max = GST_CLOCK_TIME_NONE;
  gst_query_parse_latency(query, &live, &min, &max);
  gst_query_unref(query);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pad);
  gst_object_unref(src);
  gst_object_unref(pipeline);

  ASSERT_TRUE(negotiated);
  ASSERT_TRUE(answered);
  EXPECT_EQ(live != FALSE, c.live);
  if (!c.live) return;
  const GstClockTime frame = gst_util_uint64_scale_int(GST_SECOND, c.denominator, c.numerator);
  EXPECT_EQ(min, frame);
  EXPECT_EQ(max, frame * c.buffers);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBuffers, LatencyTest,
                         ::testing::Values(LatencyCase{"FifteenAFrameDefaultBuffers", "", 15, 1, 4, true},
                                           LatencyCase{"ThirtyOneBuffer", "buffers=1", 30, 1, 1, true},
                                           LatencyCase{"NtscEightBuffers", "buffers=8", 30000, 1001, 8, true},
                                           LatencyCase{"OneInFiveSecondsTwoBuffers", "buffers=2", 1, 5, 2, true},
                                           LatencyCase{"FastIsNotLive", "fast=true", 15, 1, 4, false}),
                         [](const auto& test) { return std::string(test.param.name); });

// What the source pushed, each buffer's timestamp and the pipeline's running time at the push,
// and the skips it told, each with the buffers pushed before it.
struct Pushed {
  GstClockTime pts, running;
};

struct Skip {
  std::size_t after;  // the buffers pushed before it was told
  GstClockTime timestamp;
};

struct PushLog {
  std::mutex lock;
  std::vector<Pushed> pushed;
  std::vector<Skip> skips;

  std::size_t Count() {
    std::lock_guard guard(lock);
    return pushed.size();
  }
};

GstPadProbeReturn LogPush(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* log = static_cast<PushLog*>(data);
  GstElement* element = gst_pad_get_parent_element(pad);
  const Pushed pushed{GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info)), RunningTime(element)};
  gst_object_unref(element);
  std::lock_guard guard(log->lock);
  log->pushed.push_back(pushed);
  return GST_PAD_PROBE_OK;
}

// Runs in the streaming thread that posts the message, so that it is logged in its place among
// the pushes.
GstBusSyncReply LogSkip(GstBus*, GstMessage* message, gpointer data) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_QOS) return GST_BUS_PASS;
  auto* log = static_cast<PushLog*>(data);
  GstClockTime timestamp = GST_CLOCK_TIME_NONE;
  gst_message_parse_qos(message, nullptr, nullptr, nullptr, &timestamp, nullptr);
  std::lock_guard guard(log->lock);
  log->skips.push_back({log->pushed.size(), timestamp});
  return GST_BUS_PASS;
}

TEST_F(GstSourceTest, AfterAPauseTheBuffersAreAtTheRunningTimeAgainAndThePauseIsNoGap) {
  // The driver holds kBuffers frames captured while the pipeline is paused; past them, the frames
  // captured after the pause.
  constexpr std::size_t kBuffers = 2, kBefore = 3, kAfter = kBuffers + 4;
  constexpr gulong kPauseMicros = 1000 * 1000;
  std::string error;
  GstElement* pipeline = ParsePipeline(
      Source("buffers=" + std::to_string(kBuffers)) + " ! video/x-raw,framerate=15/1 ! fakesink sync=true", error);
  ASSERT_NE(pipeline, nullptr) << error;
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstPad* pad = gst_element_get_static_pad(src, "src");
  PushLog log;
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, LogPush, &log, nullptr);
  GstBus* bus = gst_element_get_bus(pipeline);
  gst_bus_set_sync_handler(bus, LogSkip, &log, nullptr);

  ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  const bool played = AwaitTrue([&] { return log.Count() >= kBefore; });
  // Paused for a while: the running time stands still, the driver's stream time goes on.
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  gst_element_get_state(pipeline, nullptr, nullptr, GST_CLOCK_TIME_NONE);
  g_usleep(kPauseMicros);
  const std::size_t resumed = log.Count();
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  const bool playedAgain = AwaitTrue([&] { return log.Count() >= resumed + kAfter; });
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  gst_object_unref(pad);
  gst_object_unref(src);
  gst_object_unref(pipeline);

  ASSERT_TRUE(played);
  ASSERT_TRUE(playedAgain);
  const std::vector<Pushed>& pushed = log.pushed;
  for (std::size_t i = 0; i < pushed.size(); ++i) {
    // A frame is pushed after it was captured: never stamped ahead of the running time, but for
    // the frame the streaming thread was taking when the pipeline paused, captured up to a frame
    // after the running time stopped.
    EXPECT_LE(pushed[i].pts, pushed[i].running + kFifteenPerSecond + kLiveJitter)
        << "buffer " << i << ", " << resumed << " before the pause ended";
    // The frames the driver held while paused are older than the last one pushed before.
    if (i > 0) {
      EXPECT_GT(pushed[i].pts, pushed[i - 1].pts) << "buffer " << i << ", " << resumed << " before the pause ended";
    }
  }
  // The first frame after the pause is within a frame or two of the running time at its push.
  EXPECT_GE(pushed[resumed].pts + 2 * kFifteenPerSecond + kLiveJitter, pushed[resumed].running);
  // The frame events the driver skipped while the pipeline was paused, its running time standing
  // still, are no gap in the stream: a skip told lies after the last buffer pushed.
  for (const Skip& skip : log.skips) {
    if (skip.after == 0) continue;
    EXPECT_GT(skip.timestamp, pushed[skip.after - 1].pts) << "a skip told after buffer " << skip.after - 1;
  }
}

}  // namespace
}  // namespace orvcap_test
