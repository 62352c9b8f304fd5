// How the camera ends: by a signal (the node removed, the stream ended as a client ends it, the
// driver closed and its settings saved), when the PipeWire daemon goes away mid-stream, and when
// there is none.
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "camera/camera_fixture.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace orvcap_test {
namespace {

// The CameraTest cases connect a consumer, wait for the frames event and then end the camera from
// outside; the last case runs the tool with no daemon to find. A consumer asking for 100000 frames
// is still reading when the end comes, so it has to be killed afterwards. The exit status tells
// the endings apart: 128 plus the signal's number, such as 130 for SIGINT, and 1 when the daemon
// is lost or absent.
TEST_F(CameraTest, SignalsRemoveTheNodeAndSaveTheSettings) {
  struct Case {
    int signal;
    const char* name;
    int contrast;
  };
  // Each round stores a different contrast, so a value left by the round before cannot satisfy the
  // check.
  for (const Case& c : {Case{SIGINT, "SIGINT", 90}, Case{SIGTERM, "SIGTERM", 91}, Case{SIGHUP, "SIGHUP", 92}}) {
    SCOPED_TRACE(c.name);
    StartCamera({"--contrast", std::to_string(c.contrast)});
    ToolProcess consumer(session_.Folder().Path());
    ASSERT_TRUE(consumer.Start("/bin/sh", {"-c", "exec " + ConsumerLine("YUY2", 100000, "/dev/null")}, {}));
    WaitForEvent("frames");
    EXPECT_EQ(StopCamera(c.signal), 128 + c.signal);
    EXPECT_NE(camera_->Errors().find(std::string("stopped by ") + c.name), std::string::npos) << camera_->Errors();
    EXPECT_EQ(Events().back().value("event", ""), "stopped");
    EXPECT_FALSE(NodeListed());
    EXPECT_EQ(StoredSetting("VFW.Contrast"), c.contrast);
    consumer.Signal(SIGKILL);
    consumer.Wait(std::chrono::seconds(5));
  }
}

TEST_F(CameraTest, DaemonGoneMidStreamEndsTheCamera) {
  StartCamera();
  ToolProcess consumer(session_.Folder().Path());
  ASSERT_TRUE(consumer.Start("/bin/sh", {"-c", "exec " + ConsumerLine("YUY2", 100000, "/dev/null")}, {}));
  WaitForEvent("frames");
  session_.KillDaemon();
  EXPECT_EQ(camera_->Wait(std::chrono::seconds(30)), 1);
  const std::string errors = camera_->Errors();
  // rfind from position 0 can match only at the start, so this asks whether the message begins
  // with the text; the newline count then holds it to one line.
  EXPECT_EQ(errors.rfind("orvcap: the PipeWire daemon went away: ", 0), 0u) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(Events().back().value("event", ""), "stopped");
  consumer.Signal(SIGKILL);
  consumer.Wait(std::chrono::seconds(5));
}

TEST(CameraWithoutDaemon, SaysSoInOneLine) {
  TempDir folder;
  const std::string run = folder.File("run");
  // An empty runtime folder holds no PipeWire socket, and the two variables are cleared because
  // they could point the client to a daemon elsewhere.
  std::filesystem::create_directories(run);
  ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  ::unsetenv("PIPEWIRE_REMOTE");
  ::unsetenv("PIPEWIRE_RUNTIME_DIR");
  // Setup must succeed on the same registry file first, so that the failure checked below comes
  // from the connection.
  ToolProcess setup(run);
  ASSERT_TRUE(setup.Start(ORVCAP_BIN_DIR "/orvcap", {"--registry", folder.File("registry.reg"), "setup"}, {}));
  ASSERT_EQ(setup.Wait(std::chrono::seconds(30)), 0);
  ToolProcess tool(folder.Path());
  ASSERT_TRUE(tool.Start(ORVCAP_BIN_DIR "/orvcap", {"--registry", folder.File("registry.reg"), "camera"}, {}));
  EXPECT_EQ(tool.Wait(std::chrono::seconds(30)), 1);
  const std::string errors = tool.Errors();
  EXPECT_EQ(errors.rfind("orvcap: cannot connect to PipeWire: ", 0), 0u) << errors;
  EXPECT_NE(errors.find(" (is a PipeWire daemon running for this user?)\n"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

}  // namespace
}  // namespace orvcap_test
