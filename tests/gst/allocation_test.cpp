// orvcapsrc allocates nothing per frame once it runs: its buffers come from a pool and go back to
// it, and the driver's path that a frame takes (the frame event, the callback, the handback, the
// buffer queued again) reuses what it has. Counted on the streaming thread, which on the virtual
// clock runs that whole path, against a source of GStreamer's own with the same caps and sink, so
// that what GStreamer itself allocates per buffer is left out.
#include <array>

#include "allocations/allocation_counter.h"
#include "gst/gst_fixture.h"

namespace orvcap_test {
namespace {

// Buffers before counting starts (the stream's and the pool's start-up, the pipeline's way to
// PLAYING), then the two spans counted: kSpan buffers and 2 * kSpan buffers.
constexpr int kSettled = 30;
constexpr int kSpan = 100;
constexpr std::array<int, 3> kMarkAt = {kSettled, kSettled + kSpan, kSettled + 2 * kSpan};

// The streaming thread's allocation count when the source pushed each buffer of kMarkAt.
struct Marks {
  int pushed = 0;
  std::array<std::uint64_t, kMarkAt.size()> at{};

  std::int64_t Over(std::size_t span) const { return static_cast<std::int64_t>(at[span] - at[0]); }
};

GstPadProbeReturn MarkBuffer(GstPad*, GstPadProbeInfo*, gpointer data) {
  auto* marks = static_cast<Marks*>(data);
  for (std::size_t i = 0; i < kMarkAt.size(); ++i) {
    if (marks->pushed == kMarkAt[i]) marks->at[i] = AllocationsOnThisThread();
  }
  marks->pushed += 1;
  return GST_PAD_PROBE_OK;
}

// Runs "SOURCE num-buffers=... ! TAIL" to its end with the buffers of the element named "src"
// marked.
Marks RunMarked(const std::string& source, const std::string& tail, std::string& error) {
  Marks marks;
  const std::string description = source + " num-buffers=" + std::to_string(kMarkAt.back() + 1) + " ! " + tail;
  GstElement* pipeline = ParsePipeline(description, error);
  if (pipeline == nullptr) return marks;
  GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
  GstPad* pad = gst_element_get_static_pad(src, "src");
  gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, MarkBuffer, &marks, nullptr);
  gst_object_unref(pad);
  gst_object_unref(src);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* end = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                               static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  if (end == nullptr) {
    error = "no end in 60 s";
  } else if (GST_MESSAGE_TYPE(end) == GST_MESSAGE_ERROR) {
    error = MessageText(end);
  }
  if (end != nullptr) gst_message_unref(end);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return marks;
}

struct Case {
  const char* name;
  const char* tail;  // what follows the source
};

class AllocationTest : public GstSourceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(AllocationTest, TheElementAllocatesNothingPerFrameBeyondWhatGStreamerDoes) {
  const std::string tail = GetParam().tail;
  std::string error;
  Marks element = RunMarked(Source("fast=true"), tail, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(element.pushed, kMarkAt.back() + 1);
  Marks gstreamer = RunMarked("videotestsrc name=src", tail, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(gstreamer.pushed, kMarkAt.back() + 1);
  // The element's own share over kSpan buffers and over twice as many.
  const std::int64_t once = element.Over(1) - gstreamer.Over(1);
  const std::int64_t twice = element.Over(2) - gstreamer.Over(2);
  EXPECT_EQ(twice, once) << "the element's allocations grow with the frames: " << once << " over " << kSpan
                         << " buffers, " << twice << " over " << 2 * kSpan
                         << " (GStreamer's source: " << gstreamer.Over(1) << " and " << gstreamer.Over(2) << ")";
  EXPECT_EQ(once, 0) << "the element allocates in steady state";
}

// Straight to a sink, which offers no pool, at a size whose rows fill their stride; into a
// converter, which offers its pool, at a size whose rows are padded. (Both in the streaming thread:
// between threads, GLib's slice allocator refills its per-thread caches at times that depend on
// the threads' scheduling.)
INSTANTIATE_TEST_SUITE_P(
    Pipelines, AllocationTest,
    ::testing::Values(Case{"StraightToTheSink",
                           "video/x-raw,format=RGB15,width=176,height=144,framerate=30/1 ! fakesink"},
                      Case{"IntoAConvertersPool",
                           "video/x-raw,format=RGB15,width=123,height=77,framerate=30/1 ! videoconvert ! "
                           "video/x-raw,format=RGB16 ! fakesink"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace orvcap_test
