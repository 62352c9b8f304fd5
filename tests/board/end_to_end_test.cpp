// The whole path a user takes: the capture runtime loads orvcap.drv, which drives the board
// through its escapes; single frames and a stream paced by the board's frame events through the
// companion come back as pictures of the source.
#include <memory>
#include <vector>

#include "board/test_pattern.h"
#include "board_fixture.h"
#include "vfw/capture.h"
#include "win16/mmsystem/frame_events.h"
#include "win16/registry/registry_host.h"

namespace orvcap_test {
namespace {

using board::Standard;

// Uses the driver as an application would: the capture runtime loads the driver module, opens its
// external-in and video-in channels and asks for 640 x 480 frames. Pixels go from the board
// through the driver into the runtime's frame buffers, where View lets the tests read bars and the
// frame counter. A single frame is requested directly, while a stream fills queued buffers as the
// test steps the virtual clock from one frame event to the next.
class EndToEnd : public BoardTest {
 protected:
  void SetUp() override {
    BoardTest::SetUp();
    // The board takes both roles before the driver loads, since opening a channel already reaches
    // for the hardware.
    win16::InstallDisplayDriver(&board_);
    win16::InstallFrameEventSource(&board_);
    auto driver = vfw::Driver::Load(std::string(ORVCAP_BIN_DIR) + "/orvcap.drv");
    ASSERT_TRUE(driver) << driver.error().Message();
    driver_ = std::move(driver.value());
    auto extIn = driver_->Open(VIDEO_EXTERNALIN);
    auto videoIn = driver_->Open(VIDEO_IN);
    ASSERT_TRUE(extIn && videoIn);
    extIn_ = std::move(extIn.value());
    videoIn_ = std::move(videoIn.value());
    BITMAPINFOHEADER format = videoIn_->GetFormat().value();
    format.biWidth = 640;
    format.biHeight = 480;
    ASSERT_TRUE(videoIn_->SetFormat(format));
  }
  // The channels go before the driver they were opened from. This also runs when SetUp stopped
  // halfway, where resetting an empty pointer does nothing.
  void TearDown() override {
    videoIn_.reset();
    extIn_.reset();
    driver_.reset();
  }
  static DibView View(const vfw::FrameBuffer& b) { return {b.Frame().data(), 640, 480, true}; }

  std::unique_ptr<vfw::Driver> driver_;
  std::unique_ptr<vfw::Channel> extIn_, videoIn_;
};

TEST_F(EndToEnd, ASingleFrameIsThePictureOfTheCompositeInput) {
  GoToFrame(Standard::Ntsc, 3);
  auto buffer = vfw::FrameBuffer::Allocate(640 * 480 * 2);
  ASSERT_TRUE(buffer);
  ASSERT_TRUE(videoIn_->Frame(**buffer));
  ASSERT_EQ((*buffer)->Frame().size(), 640u * 480 * 2);
  DibView dib = View(**buffer);
  for (int bar = 0; bar < board::kBarCount; ++bar) {
    EXPECT_TRUE(Near(dib.Pixel(40 + 80 * bar, 200), BarRgb(bar)))
        << board::kBars[bar].name << dib.Pixel(40 + 80 * bar, 200);
  }
  // The clock is at the start of a frame, so the newest complete one is the frame before. Adding
  // 1,000,000 and dropping the first digit pads the counter to six places: 42 becomes 1000042,
  // then "000042".
  std::uint64_t frame = board::FrameAt(Standard::Ntsc, win16::ClockMicros()) - 1;
  EXPECT_EQ(ReadFrameText(dib).substr(0, 6), std::to_string(1'000'000 + frame % 1'000'000).substr(1));
}

TEST_F(EndToEnd, AStreamDeliversEveryFrameOnceInOrderAtTheRequestedRate) {
  std::vector<vfw::FrameBuffer*> filled;
  auto stream = videoIn_->InitStream(1'001'000 / 30, [&](const vfw::StreamEvent& e) {
    if (e.message == MM_DRVM_DATA) filled.push_back(e.buffer);
  });
  ASSERT_TRUE(stream) << stream.error().Message();
  std::vector<std::unique_ptr<vfw::FrameBuffer>> buffers;
  for (int i = 0; i < 8; ++i) {
    buffers.push_back(std::move(vfw::FrameBuffer::Allocate(640 * 480 * 2).value()));
    ASSERT_TRUE((*stream)->AddBuffer(*buffers.back()));
  }
  GoToFrame(Standard::Ntsc, 2);
  ASSERT_TRUE((*stream)->Start());
  for (int i = 0; i < 8; ++i) {
    std::uint64_t next = board_.NextFrameEventMicros();
    ASSERT_NE(next, win16::kNoFrameEvent);
    // The clock moves first, because an event is due once its time is reached. One event per step
    // fills one of the eight queued buffers.
    win16::SetVirtualClock(next);
    EXPECT_EQ(win16::DeliverDueFrameEvents(), 1u);
  }
  ASSERT_TRUE((*stream)->Stop());
  ASSERT_EQ(filled.size(), 8u);
  std::vector<long> counters;
  for (std::size_t i = 0; i < filled.size(); ++i) {
    EXPECT_EQ(filled[i], buffers[i].get());
    std::string text = ReadFrameText(View(*filled[i]));
    counters.push_back(std::stol(text.substr(0, 6)));
    // The capture time is on the stream clock: a frame period apart, from the stream's start.
    if (i > 0) {
      // A period of 33.37 ms in whole milliseconds gives uneven steps: 33.37, 66.73 and 100.1
      // become 33, 66 and 100, which are 33 and 34 apart.
      DWORD step = filled[i]->Header().dwTimeCaptured - filled[i - 1]->Header().dwTimeCaptured;
      EXPECT_TRUE(step == 33 || step == 34) << step;
    }
  }
  for (std::size_t i = 1; i < counters.size(); ++i) EXPECT_EQ(counters[i], counters[i - 1] + 1) << i;
  // The board's clock is already past ten seconds, so a first time under 34 ms shows that counting
  // began at Start.
  EXPECT_LT(filled[0]->Header().dwTimeCaptured, 34u);
  // The buffers are declared after the stream and so destroyed before it; the stream has to be
  // done with them by then.
  ASSERT_TRUE((*stream)->Reset());
  ASSERT_TRUE((*stream)->Fini());
}

}  // namespace
}  // namespace orvcap_test
