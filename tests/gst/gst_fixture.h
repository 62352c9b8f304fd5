// What the tests of the GStreamer source share: GStreamer started once with the build's plugin
// loaded (and registry caches of its own in the build), a registry store per test,
// and pipelines run to their end with the source's buffers and the bus's messages kept.
#pragma once

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace orvcap_test {

constexpr GstClockTime kFifteenPerSecond = GST_SECOND / 15;
// In real time a capture time is the platform clock's millisecond when the frame event was
// delivered; on a loaded machine (the sanitizer build, tests in parallel) a delivery is late by a
// few of them, so two frames a source frame apart may be stamped closer by that much. Under the
// sanitizers, with the whole suite running beside, a delivery has been seen 10 ms late.
constexpr GstClockTime kLiveJitter = (ORVCAP_SANITIZED ? 25 : 10) * GST_MSECOND;

struct SeenBuffer {
  GstClockTime pts = GST_CLOCK_TIME_NONE;
  GstClockTime duration = GST_CLOCK_TIME_NONE;
  gsize size = 0;
  guint64 offset = GST_BUFFER_OFFSET_NONE, offsetEnd = GST_BUFFER_OFFSET_NONE;
  bool discont = false;
};

// What a buffer carries besides its bytes.
SeenBuffer SeenOf(GstBuffer* buffer);

struct SeenQos {
  GstClockTime timestamp = GST_CLOCK_TIME_NONE;
  guint64 dropped = 0;
};

// How a pipeline's run ended and what it showed.
struct PipelineRun {
  bool started = false;  // the change to PLAYING did not fail
  bool eos = false;
  std::string error;  // the first error message's text, empty without one
  std::vector<std::string> warnings;
  std::vector<SeenBuffer> buffers;  // what the element called "src" pushed
  std::vector<SeenQos> qos;
};

// A video frame an appsink handed over: its caps' format and size, and each plane's rows, top row
// first, without the stride's padding.
struct PulledFrame {
  GstVideoInfo info{};
  std::vector<std::string> planes;
};

// The next frame of `appsink`; nothing at its end, after `timeout`, or for a sample that is no video.
std::optional<PulledFrame> PullFrame(GstElement* appsink, GstClockTime timeout = 10 * GST_SECOND);

// `description` parsed into a pipeline; nullptr, with the parser's message in `error`, when it does
// not parse.
GstElement* ParsePipeline(const std::string& description, std::string& error);
// The text of an error or warning message.
std::string MessageText(GstMessage* message);

class GstSourceTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // The registry store of the test, as the element's `registry` property.
  const std::string& Registry() const { return registry_; }
  // "orvcapsrc name=src registry=..." with `properties` after.
  std::string Source(const std::string& properties) const;
  // Runs `description` to EOS, an error or `seconds` (then stopped) and takes it down to NULL.
  PipelineRun Run(const std::string& description, double seconds = 60);
  // The same for a pipeline the caller holds, which can be run again.
  PipelineRun RunToEnd(GstElement* pipeline, double seconds = 60);
  // A harness on a new orvcapsrc with the test's registry and `fast`, whose sink takes `caps`.
  GstHarness* Harness(const std::string& caps, bool fast = true);

  orvcap_test::TempDir dir_;
  std::string registry_;
};

}  // namespace orvcap_test
