// orvcapsrc's life in a pipeline: a driver that refuses to open is an error naming its DV_ERR
// code, starts and stops repeated leave no client memory behind (and nothing else, under the
// sanitizers' leak check), one source at a time holds the platform,
// and the properties reach the driver through its dialogs, which keeps them as its settings (or,
// with keep-settings, puts the store back as it was); a stored standard the input does not carry
// is detected at the start when Auto Detect is on.
#include <sstream>

#include "gst/gst_fixture.h"
#include "support/temp_dir.h"
#include "tool.h"
#include "win16/kernel/memory.h"

namespace orvcap_test {
namespace {

using orvcap_test::ReadFile;

std::string Settings(const std::string& registry) {
  std::ostringstream out, err;
  EXPECT_EQ(tool::RunTool({"--registry", registry, "settings"}, out, err), tool::kExitOk) << err.str();
  return out.str();
}

TEST_F(GstSourceTest, ARefusedOpenIsAnErrorNamingTheDriversCode) {
  PipelineRun run = Run(Source("fault=unit-refused") + " ! fakesink");
  EXPECT_FALSE(run.started);
  EXPECT_TRUE(run.buffers.empty());
  EXPECT_NE(run.error.find("DV_ERR_ALLOCATED"), std::string::npos) << run.error;
  // The driver was closed and the platform given back: the next source captures.
  PipelineRun next = Run(Source("fast=true num-buffers=3") + " ! fakesink");
  EXPECT_TRUE(next.eos) << next.error;
  EXPECT_EQ(next.buffers.size(), 3u);
}

TEST_F(GstSourceTest, StartingAndStoppingAgainLeavesNothingBehind) {
  // One pipeline, built once and cycled.
  GstElement* cycled = gst_pipeline_new(nullptr);
  GstElement* source = gst_element_factory_make("orvcapsrc", nullptr);
  GstElement* fake = gst_element_factory_make("fakesink", nullptr);
  g_object_set(source, "registry", Registry().c_str(), nullptr);
  gst_bin_add_many(GST_BIN(cycled), source, fake, nullptr);
  ASSERT_TRUE(gst_element_link(source, fake));

  const std::size_t selectors = win16::LiveSelectorCount();
  for (int round = 0; round < 4; ++round) {
    ASSERT_NE(gst_element_set_state(cycled, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE) << "round " << round;
    // Live: wait for the first frames to reach the sink, then stop.
    GstState state;
    gst_element_get_state(cycled, &state, nullptr, 5 * GST_SECOND);
    EXPECT_EQ(state, GST_STATE_PLAYING) << "round " << round;
    g_usleep(200 * 1000);
    ASSERT_EQ(gst_element_set_state(cycled, GST_STATE_NULL), GST_STATE_CHANGE_SUCCESS) << "round " << round;
    // Every block of segmented memory the driver and the frame buffers took is given back.
    EXPECT_EQ(win16::LiveSelectorCount(), selectors) << "round " << round;
  }
  gst_object_unref(cycled);
}

TEST_F(GstSourceTest, ASecondSourceInTheProcessIsRefusedWhileTheFirstRuns) {
  GstElement* first = gst_parse_launch(Source("").append(" ! fakesink").c_str(), nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(gst_element_set_state(first, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
  gst_element_get_state(first, nullptr, nullptr, 5 * GST_SECOND);
  PipelineRun second = Run("orvcapsrc name=src registry=" + dir_.File("second.reg") + " fast=true ! fakesink");
  EXPECT_FALSE(second.started);
  EXPECT_NE(second.error.find("one driver and one board per process"), std::string::npos) << second.error;
  gst_element_set_state(first, GST_STATE_NULL);
  gst_object_unref(first);
  // Once the first has stopped, a source starts again.
  PipelineRun again = Run(Source("fast=true num-buffers=2") + " ! fakesink");
  EXPECT_TRUE(again.eos) << again.error;
}

TEST_F(GstSourceTest, PropertiesReachTheDriverThroughItsDialogsAndStayItsSettings) {
  std::ostringstream out, err;
  ASSERT_EQ(tool::RunTool({"--registry", Registry(), "setup"}, out, err), tool::kExitOk) << err.str();
  PipelineRun run = Run(Source("fast=true num-buffers=2 input=svideo standard=pal brightness=200 contrast=90 "
                               "color=40 filter=off bob=on") +
                        " ! fakesink");
  ASSERT_TRUE(run.eos) << run.error;
  std::string settings = Settings(Registry());
  for (const char* line : {"VFW.InputStandard      0", "VFW.InputConnector     0", "VFW.Contrast          90",
                           "VFW.Brightness       200", "VFW.Color             40", "VFW.AutoDetect         0",
                           "VFW.FilterVideo        0", "VFW.BobVideo           1"}) {
    EXPECT_NE(settings.find(line), std::string::npos) << line << " in\n" << settings;
  }
  // Unset properties keep what the driver has: a second run with none changes nothing.
  ASSERT_TRUE(Run(Source("fast=true num-buffers=1") + " ! fakesink").eos);
  EXPECT_EQ(Settings(Registry()), settings);
}

TEST_F(GstSourceTest, KeepSettingsAppliesThePropertiesToTheRunAndLeavesTheStoreAsItWas) {
  std::ostringstream out, err;
  ASSERT_EQ(tool::RunTool({"--registry", Registry(), "setup"}, out, err), tool::kExitOk) << err.str();
  ASSERT_EQ(tool::RunTool({"--registry", Registry(), "settings", "set", "Contrast", "140"}, out, err), tool::kExitOk);
  const std::string before = ReadFile(Registry());
  // The composite input carries NTSC: PAL asked for is taken, and the decoder does not lock.
  PipelineRun run =
      Run(Source("fast=true num-buffers=2 keep-settings=true standard=pal contrast=90 bob=on") + " ! fakesink");
  ASSERT_TRUE(run.eos) << run.error;
  ASSERT_EQ(run.warnings.size(), 1u);
  EXPECT_EQ(run.warnings.front(),
            "the decoder does not lock to the signal on the composite input (is the standard right? standard=auto "
            "detects it)");
  EXPECT_EQ(ReadFile(Registry()), before);
}

TEST_F(GstSourceTest, AStaleStoredStandardIsDetectedAtTheStartWithAutoDetectOn) {
  std::ostringstream out, err;
  ASSERT_EQ(tool::RunTool({"--registry", Registry(), "setup"}, out, err), tool::kExitOk) << err.str();
  for (const char* name : {"InputStandard", "AutoDetect"}) {
    const char* value = std::string(name) == "AutoDetect" ? "1" : "0";
    ASSERT_EQ(tool::RunTool({"--registry", Registry(), "settings", "set", name, value}, out, err), tool::kExitOk);
  }
  // The composite input carries NTSC, and the store says PAL.
  PipelineRun run = Run(Source("fast=true num-buffers=2") + " ! fakesink");
  ASSERT_TRUE(run.eos) << run.error;
  EXPECT_TRUE(run.warnings.empty()) << run.warnings.front();
  EXPECT_NE(Settings(Registry()).find("VFW.InputStandard      1\n"), std::string::npos) << Settings(Registry());
}

TEST_F(GstSourceTest, ABadBoardWordIsAnErrorNamingIt) {
  PipelineRun run = Run(Source("fast=true source=composite=plaid") + " ! fakesink");
  EXPECT_FALSE(run.started);
  EXPECT_NE(run.error.find("plaid"), std::string::npos) << run.error;
}

}  // namespace
}  // namespace orvcap_test
