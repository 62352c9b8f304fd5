// A file through the whole path on the virtual clock: the capture runtime streams from the
// driver at 15 frames per second while the board plays a 10-second clip, and every frame shows
// the picture the exact timing gives for the time the driver stamped on it.
#include <cmath>
#include <memory>
#include <vector>

#include "board_fixture.h"
#include "support/shell.h"
#include "support/temp_dir.h"
#include "support/test_media.h"
#include "vfw/capture.h"
#include "win16/mmsystem/frame_events.h"
#include "win16/registry/registry_host.h"

namespace orvcap_test {
namespace {

using board::Standard;

// The number a counting clip's picture carries, read from a 640 x 480 capture.
int CodeOf(const DibView& dib) {
  int code = 0;
  for (int bit = 0; bit < orvcap_test::kCodeBits; ++bit) {
    int x = (2 * bit + 1) * 640 / (2 * orvcap_test::kCodeBits);
    if (dib.Pixel(x, 240).g > 15) code |= 1 << bit;
  }
  return code;
}

TEST_F(BoardTest, AStreamAtFifteenFramesPerSecondShowsEachFramesPictureByTheExactTiming) {
  if (!orvcap_test::HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg makes the test media";
  orvcap_test::TempDir dir;
  // 24 frames per second on an NTSC signal: the pictures fall between the fields, and a drift of
  // a thousandth would show within the ten seconds.
  std::string path = dir.File("count.nut");
  ASSERT_TRUE(orvcap_test::MakeCountingClip(path, 320, 240, "24", 240));
  board_.SetSource(board::Input::Composite,
                   {board::Picture::File, Standard::Ntsc, {path, false, board::Fit::Aspect, true}});

  win16::UseMemoryRegistry();
  win16::DisplayDriver* previousDisplay = win16::InstallDisplayDriver(&board_);
  win16::FrameEventSource* previousEvents = win16::InstallFrameEventSource(&board_);
  {
    auto driver = vfw::Driver::Load(std::string(ORVCAP_BIN_DIR) + "/orvcap.drv");
    ASSERT_TRUE(driver) << driver.error().Message();
    auto extIn = (*driver)->Open(VIDEO_EXTERNALIN);
    auto videoIn = (*driver)->Open(VIDEO_IN);
    ASSERT_TRUE(extIn && videoIn);
    BITMAPINFOHEADER format = (*videoIn)->GetFormat().value();
    format.biWidth = 640;
    format.biHeight = 480;
    ASSERT_TRUE((*videoIn)->SetFormat(format));

    struct Captured {
      DWORD ms;
      int code;
    };
    std::vector<Captured> captured;
    std::vector<vfw::FrameBuffer*> filled;
    auto stream = (*videoIn)->InitStream(1'000'000 / 15, [&](const vfw::StreamEvent& e) {
      if (e.message == MM_DRVM_DATA) filled.push_back(e.buffer);
    });
    ASSERT_TRUE(stream) << stream.error().Message();
    std::vector<std::unique_ptr<vfw::FrameBuffer>> buffers;
    for (int i = 0; i < 4; ++i) {
      buffers.push_back(std::move(vfw::FrameBuffer::Allocate(640 * 480 * 2).value()));
      ASSERT_TRUE((*stream)->AddBuffer(*buffers.back()));
    }
    GoToFrame(Standard::Ntsc, 2);
    ASSERT_TRUE((*stream)->Start());
    constexpr std::size_t kFrames = 10 * 15 - 1;  // within the ten seconds of the clip
    while (captured.size() < kFrames) {
      std::uint64_t next = board_.NextFrameEventMicros();
      ASSERT_NE(next, win16::kNoFrameEvent);
      win16::SetVirtualClock(next);
      win16::DeliverDueFrameEvents();
      for (vfw::FrameBuffer* b : filled) {
        captured.push_back({b->Header().dwTimeCaptured, CodeOf(DibView{b->Frame().data(), 640, 480, true})});
        ASSERT_TRUE((*stream)->AddBuffer(*b));
      }
      filled.clear();
    }
    ASSERT_TRUE((*stream)->Stop());
    ASSERT_TRUE((*stream)->Reset());
    ASSERT_TRUE((*stream)->Fini());

    // The first frame taken is the clip's start; frame m of the signal after it is field 2m,
    // m x 1001/30000 s on, which carries picture floor(m x 1001 x 24 / 30000).
    EXPECT_EQ(captured.front().code, 0);
    for (std::size_t i = 0; i < captured.size(); ++i) {
      auto m = static_cast<std::int64_t>(std::llround((captured[i].ms - captured[0].ms) * 30.0 / 1001.0));
      EXPECT_EQ(captured[i].code, m * 1001 * 24 / 30000) << "frame " << i << " at " << captured[i].ms << " ms";
    }
    EXPECT_GE(captured.back().code, 235);  // the end of the clip
  }
  win16::InstallFrameEventSource(previousEvents);
  win16::InstallDisplayDriver(previousDisplay);
}

}  // namespace
}  // namespace orvcap_test
