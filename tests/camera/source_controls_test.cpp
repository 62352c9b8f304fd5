// The Video Source dialog's settings read and changed through the driver's own dialog, driven
// headless, as the camera's controls are: each change reads back as the dialog shows it, and the
// other settings stay as they were.
#include "client/source_controls.h"

#include <gtest/gtest.h>

#include <sstream>

#include "client/capture_session.h"
#include "support/platform_scope.h"
#include "support/temp_dir.h"
#include "tool.h"

namespace {

using client::SourceControl;
using client::StandardChoice;

// SetUp opens a capture session with known settings through a driver registered in a temporary
// registry file. Each test then works on that session's external-in channel and can state exactly
// which values it expects to find.
class SourceControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.global.registry = folder_.File("registry.reg");
    context_.global.driver = ORVCAP_BIN_DIR "/orvcap.drv";
    std::ostringstream out, err;
    // The driver has to be set up in the registry file before the session starts. A fatal failure
    // here ends SetUp, and gtest then skips the test body, so no test runs on a session that never
    // opened.
    ASSERT_EQ(tool::RunTool({"--registry", context_.global.registry, "setup"}, out, err), tool::kExitOk) << err.str();
    client::CaptureOptions options;
    options.source.connector = client::kCompositeConnector;
    options.source.standard = "ntsc";
    options.source.brightness = 100;
    options.source.contrast = 110;
    options.source.color = 120;
    host::Status started = session_.Start(context_, options);
    ASSERT_TRUE(started) << started.error().Message();
  }

  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  orvcap_test::TempDir folder_;
  // Members are built in the order they are declared, so the two streams must stay above context_,
  // which is initialised from them.
  std::ostringstream out_, err_;
  tool::Context context_{tool::GlobalOptions{}, out_, err_};
  // Declared last, so it is destroyed first, while the context, the streams and the folder with
  // the registry file still exist.
  client::CaptureSession session_;
};

TEST_F(SourceControlsTest, ReadShowsTheSettingsTheSessionApplied) {
  auto controls = client::ReadSourceControls(session_.ExternalIn());
  ASSERT_TRUE(controls) << controls.error().Message();
  EXPECT_EQ(controls->brightness, 100);
  EXPECT_EQ(controls->contrast, 110);
  EXPECT_EQ(controls->color, 120);
  EXPECT_EQ(controls->connector, client::kCompositeConnector);
  EXPECT_EQ(controls->standard, StandardChoice::Ntsc);
}

TEST_F(SourceControlsTest, EachChangeReadsBackAndLeavesTheOthers) {
  struct Case {
    SourceControl control;
    int value;
  };
  // In order: each case starts from what the ones before left.
  const Case cases[] = {
      {SourceControl::Brightness, 200},
      {SourceControl::Contrast, 0},
      {SourceControl::Color, 255},
      {SourceControl::Connector, client::kSVideoConnector},
      {SourceControl::Standard, static_cast<int>(StandardChoice::Pal)},
      {SourceControl::Standard, static_cast<int>(StandardChoice::Auto)},
      {SourceControl::Standard, static_cast<int>(StandardChoice::Ntsc)},
      {SourceControl::Connector, client::kCompositeConnector},
  };
  // Starts as the settings SetUp applied. Each case then changes one field, so this is what the
  // dialog should show after all the cases so far.
  client::SourceControls expected{100, 110, 120, client::kCompositeConnector, StandardChoice::Ntsc};
  for (const Case& c : cases) {
    // Packs the case into one number for the failure message: the control's enumerator times 1000
    // plus the value, so brightness 200 ends in 200.
    SCOPED_TRACE(static_cast<int>(c.control) * 1000 + c.value);
    host::Status changed = client::ChangeSourceControl(session_.ExternalIn(), c.control, c.value);
    ASSERT_TRUE(changed) << changed.error().Message();
    // Only the changed control's field moves in the expected settings. As all five fields are
    // compared afterwards, a change that disturbs another setting fails too.
    switch (c.control) {
      case SourceControl::Brightness:
        expected.brightness = c.value;
        break;
      case SourceControl::Contrast:
        expected.contrast = c.value;
        break;
      case SourceControl::Color:
        expected.color = c.value;
        break;
      case SourceControl::Connector:
        expected.connector = c.value;
        break;
      case SourceControl::Standard:
        expected.standard = static_cast<StandardChoice>(c.value);
        break;
    }
    auto now = client::ReadSourceControls(session_.ExternalIn());
    ASSERT_TRUE(now) << now.error().Message();
    EXPECT_EQ(now->brightness, expected.brightness);
    EXPECT_EQ(now->contrast, expected.contrast);
    EXPECT_EQ(now->color, expected.color);
    EXPECT_EQ(now->connector, expected.connector);
    EXPECT_EQ(now->standard, expected.standard);
  }
}

}  // namespace
