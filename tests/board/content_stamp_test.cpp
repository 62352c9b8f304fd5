// Content stamps are the process's: the board in this program and the file player module, which
// links the board's code into itself, draw them from one counter, so that a line a file source
// stamps never carries a number the board gave a line of another picture.
#include <cstdint>

#include "board/content_stamp.h"
#include "board/file_player_module.h"
#include "board/video_source.h"
#include "gtest/gtest.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "win16/mmsystem/clock.h"

namespace orvcap_test {
namespace {

TEST(ContentStamps, OfAFilePlayedThroughThePlayerModuleAreNewToTheWholeProcess) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test media";
  TempDir dir;
  const std::string clip = dir.File("clip.mkv");
  ASSERT_TRUE(MakeCountingClip(clip, 320, 240, "30000/1001", 4));
  win16::SetClockMode(win16::ClockMode::Virtual);
  {
    // Numbers this program has given before the file plays, far more than the module ever gives.
    constexpr std::uint64_t kGiven = std::uint64_t{1} << 40;
    const std::uint64_t last = board::NewContentStamps(kGiven) + kGiven - 1;
    board::VideoSource source;
    source.Configure(
        {board::Picture::File, board::Standard::Ntsc, board::FileInput{clip, false, board::Fit::Aspect, true}});
    ASSERT_EQ(source.Playback(0).error, "");
    const board::Raster& raster = source.Frame(0);
    for (int line = 0; line < raster.Height(); ++line) EXPECT_GT(raster.LineStamp(line), last) << "line " << line;
  }
  win16::SetClockMode(win16::ClockMode::Real);
}

}  // namespace
}  // namespace orvcap_test
