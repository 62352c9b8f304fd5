// The built tool's messages that count the frames of a capture, for one frame and for more: the
// summary, a file that takes no more, a stop by a signal, a reader of the pipe that quits.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/tool_process.h"
#include "tool.h"
#include "tool_runner.h"

namespace {

using namespace std::chrono_literals;
using orvcap_test::ReadFile;
using orvcap_test::Shell;
using orvcap_test::TempDir;
using orvcap_test::ToolProcess;

constexpr auto kTimeout = 120s;
// A rate of a frame every ten seconds: the first frame comes at the stream's start, so a capture
// stopped once it has shown that frame holds it alone.
constexpr const char* kSlowRate = "0.1";

class FrameCounts : public ::testing::Test {
 protected:
  std::vector<std::string> Global() { return orvcap_test::RegistryAndDriver(dir_.File("registry.reg")); }
  int Run(std::vector<std::string> args, const ToolProcess::Options& options = {}) {
    return orvcap_test::RunToolProcessWith(dir_.Path().string(), Global(), std::move(args), options, kTimeout, out_,
                                           err_);
  }
  TempDir dir_;
  std::string out_, err_;
};

TEST_F(FrameCounts, TheSummaryCountsOneFrameAsOne) {
  struct Case {
    const char* frames;
    std::string line;
  };
  const std::string avi = dir_.File("x.avi");
  const Case cases[] = {
      {"1", "wrote " + avi + ": 1 frame of 176x144 RGB555 at 15 frames/s\n"},
      {"2", "wrote " + avi + ": 2 frames of 176x144 RGB555 at 15 frames/s\n"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Run({"capture", "-o", avi, "--frames", c.frames, "--mode", "4", "--fast"}), tool::kExitOk) << err_;
    EXPECT_EQ(out_.substr(0, out_.find('\n') + 1), c.line);
  }
}

// Frames of 352 x 288 (198 KB): one fits under the limit, the second does not.
TEST_F(FrameCounts, AFileThatTakesOneFrameHoldsTheOneFrameWrittenBefore) {
  const std::string avi = dir_.File("full.avi");
  ASSERT_EQ(Run({"capture", "-o", avi, "--frames", "5", "--mode", "9", "--fast"}, {.fileSizeLimit = 300 << 10}),
            tool::kExitError)
      << err_;
  EXPECT_EQ(err_.substr(err_.find("orvcap: cannot")), "orvcap: cannot write frame 2 to " + avi + ": File too large; " +
                                                          avi +
                                                          " is incomplete: it holds the 1 frame written before\n");
}

TEST_F(FrameCounts, ACaptureStoppedAfterTheFirstFrameHoldsTheOneFrameCaptured) {
  const std::string avi = dir_.File("stopped.avi");
  std::vector<std::string> args = Global();
  args.insert(args.end(), {"capture", "-o", avi, "--frames", "3", "--rate", kSlowRate});
  ToolProcess tool(dir_.Path().string());
  ASSERT_TRUE(tool.Start(ORVCAP_BIN_DIR "/orvcap", args, {.terminal = true}));
  ASSERT_TRUE(tool.WaitUntil([&] { return tool.Output().find("frame 1/3") != std::string::npos; }, kTimeout))
      << tool.Output();
  tool.Signal(SIGINT);
  tool.Wait(kTimeout);
  EXPECT_NE(tool.Output().find("orvcap: stopped by SIGINT: " + avi + " holds the 1 frame captured\r\n"),
            std::string::npos)
      << tool.Output();
}

// The reader takes the stream's first bytes and keeps the pipe open a while, so that the first
// frame is written; the second, ten seconds on, finds no reader.
TEST_F(FrameCounts, AReaderThatQuitsAfterTheFirstFrameEndsTheCaptureAfterOneFrame) {
  const std::string script = "cd '" + dir_.Path().string() + "' && " ORVCAP_BIN_DIR "/orvcap --registry '" +
                             dir_.File("registry.reg") + "' --driver '" + orvcap_test::kBuiltDriver +
                             "' capture -o - --frames 3 --rate " + kSlowRate +
                             " 2>err.txt | { head -c 1 >/dev/null; sleep 3; }; echo ${PIPESTATUS[0]}\n";
  orvcap_test::WriteFile(dir_.File("pipe.sh"), script);
  EXPECT_EQ(Shell("bash '" + dir_.File("pipe.sh") + "'"), "0\n");
  const std::string err = ReadFile(dir_.File("err.txt"));
  EXPECT_NE(err.find("orvcap: note: the reader of the output closed it: the capture ended after 1 frame\n"),
            std::string::npos)
      << err;
}

}  // namespace
