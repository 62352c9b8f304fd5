// The capture's progress line as the built tool draws it on a terminal, and its absence elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/temp_dir.h"
#include "support/tool_process.h"

namespace {

using namespace std::chrono_literals;
using orvcap_test::TempDir;
using orvcap_test::ToolProcess;

const std::string kTool = ORVCAP_BIN_DIR "/orvcap";
constexpr auto kTimeout = 60s;

// Eight frames at 15 a second take about half a second in real time, enough for a finished line
// without a long test.
std::vector<std::string> ShortCapture(const TempDir& dir, bool fast) {
  std::vector<std::string> args = {"--registry",
                                   dir.File("registry.reg"),
                                   "--driver",
                                   std::string(ORVCAP_BIN_DIR) + "/orvcap.drv",
                                   "capture",
                                   "-o",
                                   dir.File("p.avi"),
                                   "--frames",
                                   "8",
                                   "--rate",
                                   "15"};
  if (fast) args.push_back("--fast");
  return args;
}

TEST(ProgressTerminal, TheLineEndsAtTheLastFrameWithANewlineBeforeTheSummary) {
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast ? "--fast" : "real time");
    // A new folder for each speed, so the second run finds neither the first one's store nor its
    // video.
    TempDir dir;
    ToolProcess tool(dir.Path().string());
    ASSERT_TRUE(tool.Start(kTool, ShortCapture(dir, fast), {.terminal = true}));
    ASSERT_EQ(tool.Wait(kTimeout), 0) << tool.Output();
    const std::string shown = tool.Output();
    // Earlier drawings of the line share the same output, so the search is for the finished one,
    // and the checks below start from it.
    std::size_t last = shown.find("\r  frame 8/8 (100%)");
    ASSERT_NE(last, std::string::npos) << shown;
    std::size_t end = shown.find('\n', last);
    ASSERT_NE(end, std::string::npos) << shown;
    std::string line = shown.substr(last, end - last);
    EXPECT_NE(line.find("frames/s"), std::string::npos) << line;
    // An equality, so it checks both ways: the real-time factor must appear with --fast and must
    // be missing without it.
    EXPECT_EQ(line.find("real time") != std::string::npos, fast) << line;
    EXPECT_NE(line.find("skipped 0"), std::string::npos) << line;
    // That is 405,504 bytes, or 0.39 of a megabyte of 1,048,576 bytes, shown with one decimal.
    EXPECT_NE(line.find("0.4 MB"), std::string::npos) << line;  // 8 frames of 176 x 144 x 2 bytes
    // Skipping the line-end characters from the newline on must land exactly on the summary's
    // first word, so nothing may be printed between the two.
    EXPECT_EQ(shown.find("wrote ", last), shown.find_first_not_of("\r\n", end)) << "the summary on a line of its own";
  }
}

TEST(ProgressTerminal, NoProgressOffATerminal) {
  TempDir dir;
  ToolProcess tool(dir.Path().string());
  // With no terminal asked for, standard output and standard error are read apart: the summary is
  // looked for in the first, traces of the progress line in the second.
  ASSERT_TRUE(tool.Start(kTool, ShortCapture(dir, true), {}));
  ASSERT_EQ(tool.Wait(kTimeout), 0) << tool.Errors();
  // The space after the word matters: it matches "frame 8/8" but not the "frames captured" of a
  // summary.
  EXPECT_EQ(tool.Errors().find("frame "), std::string::npos) << tool.Errors();
  // Each drawing starts with a carriage return, so this also catches a line whose wording has
  // changed.
  EXPECT_EQ(tool.Errors().find('\r'), std::string::npos) << tool.Errors();
  EXPECT_NE(tool.Output().find("frames captured:  8"), std::string::npos) << tool.Output();
}

}  // namespace
