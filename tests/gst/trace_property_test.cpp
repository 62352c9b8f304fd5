// orvcapsrc's trace: never one of the files its other properties name, and a trace that cannot be
// written ends the stream with an error, as it fails a run of the tool.
#include <filesystem>

#include "gst/gst_fixture.h"
#include "support/test_media.h"

namespace orvcap_test {
namespace {

namespace fs = std::filesystem;

TEST_F(GstSourceTest, ATraceThatIsAFileTheElementReadsIsRefusedAndTheFileKept) {
  const std::string board = dir_.File("board.txt"), clip = dir_.File("clip.mkv");
  const std::string driver = dir_.File("orvcap.drv"), companion = dir_.File("orvcap32.dll");
  WriteFile(Registry(), "REGEDIT4\r\n\r\n");
  WriteFile(board, "source composite=bars:pal\n");
  fs::copy_file(ORVCAP_BIN_DIR "/orvcap.drv", driver);
  fs::copy_file(ORVCAP_BIN_DIR "/orvcap32.dll", companion);
  ASSERT_TRUE(MakeFlatClip(clip, 64, 48, "25", 5, "128", 128, 128));
  struct Case {
    std::string file;
    std::string properties;
    std::string what;
  };
  const Case cases[] = {
      {Registry(), "trace=" + Registry(), "the registry store"},
      {board, "board=" + board + " trace=" + board, "the board file"},
      {driver, "driver=" + driver + " trace=" + driver, "the driver module"},
      {companion, "driver=" + driver + " trace=" + companion, "the driver's companion"},
      {clip, "source=composite=file:" + clip + " trace=" + clip, "the file on the composite input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = ReadFile(c.file);
    ASSERT_FALSE(before.empty());
    PipelineRun run = Run(Source("fast=true num-buffers=2 " + c.properties) + " ! fakesink");
    EXPECT_FALSE(run.started);
    EXPECT_TRUE(run.buffers.empty());
    EXPECT_EQ(run.error, "the trace file " + c.file + " is " + c.what + " of this run: choose another file");
    const std::string after = ReadFile(c.file);
    EXPECT_TRUE(after == before) << c.file << " changed: " << before.size() << " bytes before, " << after.size()
                                 << " after";
  }
  // A trace of its own: the element runs, and the file holds the calls once it has stopped.
  const std::string trace = dir_.File("trace.jsonl");
  PipelineRun run = Run(Source("fast=true num-buffers=2 trace=" + trace) + " ! fakesink");
  EXPECT_TRUE(run.eos) << run.error;
  EXPECT_NE(ReadFile(trace).find("\"call\":\"LocalInit\""), std::string::npos);
}

TEST_F(GstSourceTest, ATraceThatCannotBeWrittenEndsTheStreamWithAnError) {
  // The lines go to the file through a buffer, which fills within the first frames.
  constexpr std::size_t kBuffers = 2000;
  PipelineRun run = Run(Source("fast=true trace=/dev/full num-buffers=" + std::to_string(kBuffers)) + " ! fakesink");
  EXPECT_TRUE(run.started);
  EXPECT_FALSE(run.eos);
  EXPECT_EQ(run.error, "cannot write the trace file /dev/full: No space left on device");
  EXPECT_LT(run.buffers.size(), kBuffers);
}

}  // namespace
}  // namespace orvcap_test
