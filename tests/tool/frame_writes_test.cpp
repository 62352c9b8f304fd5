// The system calls a capture makes per frame, counted by strace around the built tool: one write
// a frame, the chunk's or sync point's fields and the frame's bytes together, in every container
// whose frames go past the buffer (AVI by the tool's own writer and by libavformat's, NUT to a
// file and to a pipe).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/shell.h"
#include "support/temp_dir.h"

namespace {

using orvcap_test::HaveProgram;
using orvcap_test::Shell;
using orvcap_test::TempDir;

constexpr int kFrames = 10;

class FrameWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("strace") || !HaveProgram("bash")) GTEST_SKIP() << "strace and bash are needed";
    Shell(Tool("setup") + " >/dev/null 2>&1");
    // The first capture stores the driver's settings; the runs counted store nothing new.
    Shell(Tool("capture --fast --frames 1 -o '" + dir_.File("first.avi") + "'") + " >/dev/null 2>&1");
  }
  std::string Tool(const std::string& args) const {
    return std::string(ORVCAP_BIN_DIR) + "/orvcap --registry '" + dir_.File("registry.reg") + "' --driver '" +
           ORVCAP_BIN_DIR + "/orvcap.drv' " + args;
  }
  // The write calls of every thread of a capture of `frames` frames with `output` (the -o and
  // what follows it on the command line, a pipe included), or -1 when the capture failed.
  long Writes(int frames, const std::string& output) const {
    const std::string trace = dir_.File("trace.txt");
    // The leak check at exit cannot run under ptrace: off for the counted runs of a sanitizer build.
    const std::string script =
        "cd '" + dir_.Path().string() +
        "' && ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -f -qq -o '" + trace +
        "' -e trace=write,writev,pwrite64,pwritev " +
        Tool("capture --fast --frames " + std::to_string(frames) + " " + output) +
        " 2>/dev/null; echo \"status ${PIPESTATUS[0]}\"";
    orvcap_test::WriteFile(dir_.File("run.sh"), script + "\n");
    if (!Shell("bash '" + dir_.File("run.sh") + "'").ends_with("status 0\n")) return -1;
    std::istringstream lines(orvcap_test::ReadFile(trace));
    long calls = 0;
    for (std::string line; std::getline(lines, line);) {
      // "PID call(...": the call's name follows the process id.
      const std::size_t name = line.find_first_not_of("0123456789 ");
      if (name != std::string::npos && line.compare(name, 5, "write") == 0) ++calls;
      if (name != std::string::npos && line.compare(name, 6, "pwrite") == 0) ++calls;
    }
    return calls;
  }
  TempDir dir_;
};

TEST_F(FrameWrites, EachFrameTakesOneWrite) {
  struct Case {
    const char* name;
    std::string output;
  };
  const Case cases[] = {
      {"AVI, the tool's own writer", "-o capture.avi"},
      {"AVI through libavformat (a name without an extension)", "-o capture"},
      {"NUT to a file", "-o capture.nut"},
      {"NUT to a pipe", "-o - | cat >/dev/null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const long once = Writes(kFrames, c.output);
    const long twice = Writes(2 * kFrames, c.output);
    ASSERT_GE(once, 0) << "the capture failed";
    ASSERT_GE(twice, 0) << "the capture failed";
    // What the run writes besides its frames (headers, index, summary, settings) is the same in
    // both runs.
    EXPECT_EQ(twice - once, kFrames) << once << " and " << twice << " writes";
  }
}

}  // namespace
