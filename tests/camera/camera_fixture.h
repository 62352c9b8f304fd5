// What the camera verb's tests share: a PipeWire session of their own, the tool's camera run as a
// process in it with its --json events read back, consumers run by gst-launch-1.0, and the
// tool's own snapshot of the same settings to compare their frames with.
#pragma once

#include <sys/types.h>

#include <array>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "camera/pipewire_session.h"
#include "support/tool_process.h"

namespace orvcap_test {

// A picture of 8-bit RGB pixels, top row first.
struct RgbPicture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // 3 bytes a pixel
  // The mean of each channel over the rectangle.
  std::array<double, 3> Mean(int left, int top, int right, int bottom) const;
};

class CameraTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;
  static constexpr const char* kNode = "orvcap-composite";
  static constexpr auto kEventTimeout = std::chrono::seconds(20);

  void SetUp() override;
  void TearDown() override;

  // `orvcap --registry R ARGS...` run to its end: its status; its output in `out`.
  int RunTool(const std::vector<std::string>& args, std::string* out = nullptr);
  // Starts `orvcap camera --json ARGS...` and waits until it has published its node.
  void StartCamera(const std::vector<std::string>& args = {});
  // The camera's --json events so far.
  std::vector<nlohmann::json> Events();
  // Waits until an event of `name` (and `also`, when given) has come; the event.
  nlohmann::json WaitForEvent(const std::string& name,
                              const std::function<bool(const nlohmann::json&)>& also = nullptr);
  int EventCount(const std::string& name);
  // Signals the camera and waits for its end: its exit status.
  int StopCamera(int signal);
  pid_t CameraPid() const { return cameraPid_; }

  // The gst-launch-1.0 line of a consumer of `frames` frames of `format` at the test's size,
  // converted to RGB into `file`.
  std::string ConsumerLine(const std::string& format, int frames, const std::string& file) const;
  // Runs a consumer to its end: its exit status.
  int Consume(const std::string& format, int frames, const std::string& file);
  // The frames of an RGB file a consumer wrote.
  std::vector<RgbPicture> Frames(const std::string& file) const;
  // The tool's own snapshot at the test's size, with the camera's settings as they are stored.
  RgbPicture Snapshot();
  // The value the driver loads for setting `name` ("VFW.Brightness") from the test's registry.
  int StoredSetting(const std::string& name);
  // Whether the node is in the PipeWire graph.
  bool NodeListed();

  // The colour bars of `picture` match those of `expected` within `tolerance` per channel: the
  // mean of the middle of each bar.
  static void ExpectSameBars(const RgbPicture& picture, const RgbPicture& expected, double tolerance);

  PipeWireSession session_;
  bool cameraPortal_ = false;  // the session offers the desktop portal's camera (browsers)
  std::string registry_;
  int processes_ = 0;
  std::unique_ptr<ToolProcess> camera_;
  pid_t cameraPid_ = -1;
};

}  // namespace orvcap_test
