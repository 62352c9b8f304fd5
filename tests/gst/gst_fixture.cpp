/*
 * Starts GStreamer once for the test binary and gives the tests their means to build, run and
 * observe pipelines. Run parses a description and hands the pipeline to RunToEnd, which probes the
 * source's pad, plays the pipeline and turns bus messages into a PipelineRun until EOS, an error
 * or the deadline. Buffers reach that same PipelineRun from the probe on a streaming thread, so it
 * is complete only once the pipeline is back in NULL. PullFrame and Harness serve tests that take
 * frames themselves instead of running to the end.
 */
#include "gst/gst_fixture.h"

#include <gst/app/gstappsink.h>

#include <cstdlib>

#include "gst/glib_quark_block.h"

namespace orvcap_test {
namespace {

constexpr double kNanosPerSecond = 1e9;

// GStreamer for the whole test binary, with a registry cache in the build folder (not the
// user's): the system's plugins scanned by GStreamer's scanner as usual, and the build's plugin
// loaded from its file into this process (the scanner, not built with the sanitizers, could not
// load a plugin that is). The programs the tests run find the plugin through GST_PLUGIN_PATH,
// with a registry cache of their own.
class GstEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // gst_init reads the plugin path and the registry file from the environment, so both must be
    // settled before it; values inherited from the shell would otherwise take effect.
    unsetenv("GST_PLUGIN_PATH");
    unsetenv("ORVCAP_DRIVER");
    unsetenv("ORVCAP_REGISTRY");
    setenv("GST_REGISTRY", ORVCAP_BUILD_DIR "/gst-test-registry.bin", 1);
    // GLib's table of quark strings before and after GStreamer makes its quarks (the registry's
    // strings among them).
    IgnoreGLibsQuarkBlock();
    gst_init(nullptr, nullptr);
    IgnoreGLibsQuarkBlock();
    GError* error = nullptr;
    GstPlugin* plugin = gst_plugin_load_file(ORVCAP_GST_PLUGIN_FILE, &error);
    ASSERT_NE(plugin, nullptr) << (error != nullptr ? error->message : "");
    gst_object_unref(plugin);
    // Set after gst_init, so these two reach only the processes started later and leave this one's
    // registry as it is.
    setenv("GST_PLUGIN_PATH", ORVCAP_GST_PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", ORVCAP_BUILD_DIR "/gst-launch-registry.bin", 1);
  }
};

// Registered during static initialisation, before RUN_ALL_TESTS calls SetUp; GoogleTest owns the
// object and deletes it.
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new GstEnvironment);

// Called on the streaming thread with no lock around `buffers`; returning OK lets the buffer go on
// downstream.
GstPadProbeReturn KeepBuffer(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* run = static_cast<PipelineRun*>(data);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  run->buffers.push_back(SeenOf(buffer));
  return GST_PAD_PROBE_OK;
}

}  // namespace

SeenBuffer SeenOf(GstBuffer* buffer) {
  return {GST_BUFFER_PTS(buffer),        GST_BUFFER_DURATION(buffer),
          gst_buffer_get_size(buffer),   GST_BUFFER_OFFSET(buffer),
          GST_BUFFER_OFFSET_END(buffer), GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DISCONT) != FALSE};
}

// Takes only errors and warnings: whatever is not an error is parsed as a warning.
std::string MessageText(GstMessage* message) {
  GError* error = nullptr;
  gchar* debug = nullptr;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    gst_message_parse_error(message, &error, &debug);
  } else {
    gst_message_parse_warning(message, &error, &debug);
  }
  std::string text = error != nullptr ? error->message : "";
  g_clear_error(&error);
  g_free(debug);
  return text;
}

std::optional<PulledFrame> PullFrame(GstElement* appsink, GstClockTime timeout) {
  GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink), timeout);
  if (sample == nullptr) return std::nullopt;
  PulledFrame pulled;
  GstVideoFrame video;
  // The order matters: mapping needs the info that the caps fill in. If either fails, nothing is
  // mapped and only the sample has to be released.
  if (!gst_video_info_from_caps(&pulled.info, gst_sample_get_caps(sample)) ||
      !gst_video_frame_map(&video, &pulled.info, gst_sample_get_buffer(sample), GST_MAP_READ)) {
    gst_sample_unref(sample);
    return std::nullopt;
  }
  for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(&video); ++plane) {
    // The plane's first component gives its rows and the bytes of each.
    gint components[GST_VIDEO_MAX_COMPONENTS];
    gst_video_format_info_component(video.info.finfo, plane, components);
    // Width times the step between pixels: a 320 pixel wide RGB15 frame gives 320 * 2 = 640 bytes,
    // and the U plane of I420 at that width 160 * 1 = 160.
    const int rowBytes =
        GST_VIDEO_FRAME_COMP_WIDTH(&video, components[0]) * GST_VIDEO_FRAME_COMP_PSTRIDE(&video, components[0]);
    const int rows = GST_VIDEO_FRAME_COMP_HEIGHT(&video, components[0]);
    const auto* data = static_cast<const char*>(GST_VIDEO_FRAME_PLANE_DATA(&video, plane));
    const auto stride = static_cast<std::size_t>(GST_VIDEO_FRAME_PLANE_STRIDE(&video, plane));
    std::string rowsOfPlane;
    for (int y = 0; y < rows; ++y) rowsOfPlane.append(data + y * stride, static_cast<std::size_t>(rowBytes));
    pulled.planes.push_back(std::move(rowsOfPlane));
  }
  gst_video_frame_unmap(&video);
  gst_sample_unref(sample);
  return pulled;
}

GstElement* ParsePipeline(const std::string& description, std::string& error) {
  GError* parseError = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
  // The parser can return a pipeline and an error together, for a description it could partly
  // build; that counts as a failure, and the partial pipeline is released below.
  if (pipeline != nullptr && parseError == nullptr) return pipeline;
  error = parseError != nullptr ? parseError->message : "parse failed";
  g_clear_error(&parseError);
  if (pipeline != nullptr) gst_object_unref(pipeline);
  return nullptr;
}

void GstSourceTest::SetUp() {
  ASSERT_FALSE(dir_.Path().empty());
  registry_ = dir_.File("registry.reg");
}

std::string GstSourceTest::Source(const std::string& properties) const {
  // The name "src" is what RunToEnd looks up to find the pad it watches.
  return "orvcapsrc name=src registry=" + registry_ + " " + properties;
}

PipelineRun GstSourceTest::Run(const std::string& description, double seconds) {
  std::string parseError;
  GstElement* pipeline = ParsePipeline(description, parseError);
  if (pipeline == nullptr) {
    PipelineRun run;
    // The prefix tells a description that did not parse from an error off the bus; `started` stays
    // false in this case.
    run.error = "parse: " + parseError;
    return run;
  }
  PipelineRun run = RunToEnd(pipeline, seconds);
  gst_object_unref(pipeline);
  return run;
}

PipelineRun GstSourceTest::RunToEnd(GstElement* pipeline, double seconds) {
  PipelineRun run;
  GstPad* pad = nullptr;
  gulong probe = 0;
  if (GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src")) {
    pad = gst_element_get_static_pad(src, "src");
    // Added before PLAYING so that the first buffer is seen too. The probe holds the address of
    // `run`, so it must be gone before this function returns.
    probe = gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, KeepBuffer, &run, nullptr);
    gst_object_unref(src);
  }
  // A failed change does not return early: the element's error message is waiting on the bus, and
  // the loop below picks up its text.
  run.started = gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  GstBus* bus = gst_element_get_bus(pipeline);
  // One deadline for the whole run: with 60 seconds, a warning after 20 leaves 40 for the next
  // wait, so repeated messages cannot prolong it.
  const GstClockTime end = gst_util_get_timestamp() + static_cast<GstClockTime>(seconds * kNanosPerSecond);
  for (;;) {
    GstClockTime now = gst_util_get_timestamp();
    if (now >= end) break;
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, end - now,
        static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING | GST_MESSAGE_QOS));
    // Time ran out: the run ends with neither `eos` nor `error` set.
    if (message == nullptr) break;
    bool done = false;
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        run.eos = done = true;
        break;
      case GST_MESSAGE_ERROR:
        run.error = MessageText(message);
        done = true;
        break;
      case GST_MESSAGE_WARNING:
        run.warnings.push_back(MessageText(message));
        break;
      case GST_MESSAGE_QOS: {
        SeenQos qos;
        gst_message_parse_qos(message, nullptr, nullptr, nullptr, &qos.timestamp, nullptr);
        GstFormat format;
        gst_message_parse_qos_stats(message, &format, nullptr, &qos.dropped);
        run.qos.push_back(qos);
        break;
      }
      default:
        break;
    }
    gst_message_unref(message);
    if (done) break;
  }
  // Going to NULL stops the streaming threads, so no more buffers are appended while the probe is
  // removed and `run` is returned. The caller may then drop its reference or play the pipeline
  // again.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  if (pad != nullptr) {
    gst_pad_remove_probe(pad, probe);
    gst_object_unref(pad);
  }
  return run;
}

GstHarness* GstSourceTest::Harness(const std::string& caps, bool fast) {
  // With no sink pad to feed, the harness does not start the element by itself, so the properties
  // below are set before it runs. The caller starts it with gst_harness_play and frees it with
  // gst_harness_teardown.
  GstHarness* h = gst_harness_new_with_padnames("orvcapsrc", nullptr, "src");
  g_object_set(h->element, "registry", registry_.c_str(), "fast", fast ? TRUE : FALSE, nullptr);
  gst_harness_set_sink_caps_str(h, caps.c_str());
  return h;
}

}  // namespace orvcap_test
