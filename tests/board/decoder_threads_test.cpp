// The threads a file's decoder runs on: one for the run, so that a capture pays for the decoding
// and not for spreading it; and a decoder started again on more threads in the middle of a file,
// as a source under the real clock does once a field would otherwise be late, going on with the
// same pictures as one decoder from the start.
#include <dirent.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "board/media/file_source.h"
#include "board/media/media_input.h"
#include "gtest/gtest.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "win16/mmsystem/clock.h"

namespace orvcap_test {
namespace {

// The threads of this process.
int ProcessThreads() {
  int threads = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++threads;
  }
  closedir(tasks);
  return threads;
}

// A picture: its timestamp and a digest of its samples.
struct Picture {
  std::int64_t pts;
  std::uint64_t digest;
  bool operator==(const Picture&) const = default;
};

Picture PictureOf(const AVFrame& frame) {
  // FNV-1a over the samples of each plane (the planes of a 4:2:0 picture).
  std::uint64_t digest = 14695981039346656037u;
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    for (int y = 0; y < frame.height >> shift; ++y) {
      const std::uint8_t* row = frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane];
      for (int x = 0; x < frame.width >> shift; ++x) digest = (digest ^ row[x]) * 1099511628211u;
    }
  }
  return {frame.best_effort_timestamp, digest};
}

class DecoderThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test media";
    // H.264 with B-frames and a key frame every ten pictures, noise on every picture.
    clip_ = dir_.File("clip.mp4");
    ASSERT_TRUE(MakeMedia(clip_, "-f lavfi -i \"testsrc2=size=320x240:rate=25,noise=alls=30:allf=t\"",
                          "-frames:v 30 -c:v libx264 -preset veryfast -g 10 -bf 2 -pix_fmt yuv420p"));
  }

  TempDir dir_;
  std::string clip_;
};

TEST_F(DecoderThreads, ForTheRunOnTheVirtualClockAFileDecodesOnTheSourcesOwnThreadAlone) {
  win16::SetClockMode(win16::ClockMode::Virtual);
  const int before = ProcessThreads();
  {
    board::FileSource source;
    host::Status started = source.Start(board::FileInput{clip_, false, board::Fit::Aspect, true}, board::Standard::Pal,
                                        board::kThreadsForTheRun);
    ASSERT_TRUE(started) << started.error().Message();
    // Frames the board takes on the virtual clock; then the source's decoding thread, and no
    // thread of the library's.
    const board::StandardTiming& t = board::TimingOf(board::Standard::Pal);
    board::Raster raster;
    raster.Resize(t.activeWidth, 2 * t.activeLinesPerField);
    for (std::uint64_t frame = 0; frame < 4; ++frame) source.LoadFrame(frame, raster);
    EXPECT_EQ(ProcessThreads(), before + 1);
  }
  win16::SetClockMode(win16::ClockMode::Real);
}

// Decoding again from a picture on the library's choice of threads, the pictures after it are
// those one decoder gives from the start: at the first picture, inside a group of pictures, at a
// key frame and at the last picture.
TEST_F(DecoderThreads, ADecoderStartedAgainOnMoreThreadsGoesOnWithTheSamePictures) {
  board::MediaInput straight;
  ASSERT_TRUE(straight.Open(clip_, 1));
  AVFrame* frame = av_frame_alloc();
  std::vector<Picture> pictures;
  while (straight.Next(frame)) pictures.push_back(PictureOf(*frame));
  ASSERT_EQ(pictures.size(), 30u);

  for (std::size_t had : {std::size_t{1}, std::size_t{5}, std::size_t{11}, std::size_t{18}, std::size_t{30}}) {
    SCOPED_TRACE("after picture " + std::to_string(had));
    board::MediaInput input;
    ASSERT_TRUE(input.Open(clip_, 1));
    for (std::size_t i = 0; i < had; ++i) ASSERT_TRUE(input.Next(frame));
    const std::int64_t last = pictures[had - 1].pts;
    ASSERT_TRUE(input.Redecode(0, last));
    EXPECT_EQ(input.Threads(), 0);
    std::vector<Picture> after;
    while (input.Next(frame)) {
      if (frame->best_effort_timestamp > last) after.push_back(PictureOf(*frame));
    }
    EXPECT_EQ(after, std::vector<Picture>(pictures.begin() + static_cast<std::ptrdiff_t>(had), pictures.end()));
    EXPECT_EQ(input.Damaged(), 0u);
  }
  av_frame_free(&frame);
}

}  // namespace
}  // namespace orvcap_test
