// The camera's controls through PipeWire: listed with their ranges, set while video runs through
// the driver's Video Source dialog, seen in the next frames and kept by the driver as its settings.
#include <signal.h>

#include <thread>

#include "camera/camera_fixture.h"
#include "support/shell.h"
#include "support/tool_process.h"

namespace orvcap_test {
namespace {

std::string NodeId(const nlohmann::json& published) { return std::to_string(published.value("node", 0u)); }

// The mean over the colour bars of every channel: how bright the picture is.
double Brightness(const RgbPicture& picture) {
  const auto mean = picture.Mean(0, 10, picture.width, 170);
  return (mean[0] + mean[1] + mean[2]) / 3;
}

TEST_F(CameraTest, PropsListTheControlsWithTheDriversRanges) {
  StartCamera({"--brightness", "90"});
  const std::string id = NodeId(Events().front());
  const std::string info = Shell("pw-cli enum-params " + id + " PropInfo");
  for (const char* name : {"\"brightness\"", "\"contrast\"", "\"saturation\"", "\"input\"", "\"standard\""}) {
    EXPECT_NE(info.find(name), std::string::npos) << name << " missing from\n" << info;
  }
  const std::string props = Shell("pw-cli enum-params " + id + " Props");
  EXPECT_NE(props.find("Int 90"), std::string::npos) << props;
}

TEST_F(CameraTest, BrightnessSetWhileVideoRunsChangesTheFramesAndIsKept) {
  StartCamera({"--brightness", "60"});
  const std::string id = NodeId(Events().front());
  const std::string file = session_.Folder().File("frames.rgb");
  ToolProcess consumer(session_.Folder().Path());
  ASSERT_TRUE(consumer.Start("/bin/sh", {"-c", "exec " + ConsumerLine("RGB15", 40, file)}, {}));
  WaitForEvent("frames");
  Shell("pw-cli set-param " + id + " Props '{ brightness: 200 }'");
  const nlohmann::json set = WaitForEvent("control");
  EXPECT_EQ(set.value("control", ""), "brightness");
  EXPECT_EQ(set.value("value", 0), 200);
  ASSERT_EQ(consumer.Wait(std::chrono::seconds(30)), 0) << consumer.Errors();
  const std::vector<RgbPicture> frames = Frames(file);
  ASSERT_EQ(frames.size(), 40u);
  // The same stream, brighter after the change.
  EXPECT_GT(Brightness(frames.back()), Brightness(frames.front()) + 20);
  EXPECT_NE(Shell("pw-cli enum-params " + id + " Props").find("Int 200"), std::string::npos);

  ASSERT_EQ(StopCamera(SIGINT), 128 + SIGINT);
  EXPECT_EQ(StoredSetting("VFW.Brightness"), 200);
}

TEST_F(CameraTest, InputSetThroughPropsParamsIsTheDriversConnector) {
  StartCamera();
  const std::string id = NodeId(Events().front());
  Shell("pw-cli set-param " + id + " Props '{ params: [ \"input\", 0 ] }'");
  const nlohmann::json set = WaitForEvent("control");
  EXPECT_EQ(set.value("control", ""), "input");
  EXPECT_EQ(set.value("value", -1), 0);
  // Camera lists show the input now selected.
  EXPECT_NE(Shell("pw-cli info " + id).find("node.description = \"ORVCAP S-Video\""), std::string::npos)
      << Shell("pw-cli info " + id);
  ASSERT_EQ(StopCamera(SIGTERM), 128 + SIGTERM);
  EXPECT_EQ(StoredSetting("VFW.InputConnector"), 0);
}

}  // namespace
}  // namespace orvcap_test
