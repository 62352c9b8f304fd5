// The capture runtime against the loaded driver module, its companion and the scripted display
// driver: channels, formats and rectangles, single frames and a stream paced by frame events.
#include <gtest/gtest.h>

#include <vector>

#include "support/platform_scope.h"
#include "support/scripted_board.h"
#include "support/test_frame_source.h"
#include "vfw/capture.h"
#include "win16/mmsystem/clock.h"
#include "win16/mmsystem/frame_events.h"
#include "win16/registry/registry_host.h"

namespace {

using orvcap_test::ScriptedDisplayDriver;

// Loads the driver module afresh for each test, between a scripted display below it and a frame
// source and virtual clock that the test steps by hand.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::SetClockMode(win16::ClockMode::Virtual);
    orvcap_test::AnswerLikeABoard(display_);
    auto driver = vfw::Driver::Load(std::string(ORVCAP_BIN_DIR) + "/orvcap.drv");
    ASSERT_TRUE(driver) << driver.error().Message();
    driver_ = std::move(driver.value());
  }
  // Releases the driver while the scripted display and frame source are still installed. Channels
  // opened in a test body are locals and are gone by then.
  void TearDown() override { driver_.reset(); }
  // Gives null after a recorded failure, because ASSERT cannot be used in a function that returns
  // a value; callers assert on the pointer.
  std::unique_ptr<vfw::Channel> Open(DWORD type) {
    auto channel = driver_->Open(type);
    EXPECT_TRUE(channel) << channel.error().Message();
    return channel ? std::move(channel.value()) : nullptr;
  }
  // A frame event at stream time `ms`, `stepMicros` of clock after the last.
  void EventAt(DWORD ms, std::uint64_t stepMicros = 20'000) {
    // The time must be in place before the event is delivered, so that whoever sends command 10
    // during the delivery reads `ms`.
    display_.AnswerCommand(10, 1).Output(104, ms);
    win16::AdvanceClock(stepMicros);
    win16::DeliverDueFrameEvents();
  }

  orvcap_test::PlatformScope platform_;  // first: made before and undone after every other member
  ScriptedDisplayDriver display_;
  // Declared after display_, so the previous driver is back before display_ is destroyed.
  orvcap_test::ScopedDisplayDriver installedDisplay_{&display_};
  orvcap_test::TestFrameSource events_;
  orvcap_test::ScopedFrameSource installedEvents_{&events_};
  std::unique_ptr<vfw::Driver> driver_;
};

TEST_F(RuntimeTest, ChannelsFormatsAndRectangles) {
  auto extIn = Open(VIDEO_EXTERNALIN);
  auto videoIn = Open(VIDEO_IN);
  ASSERT_TRUE(extIn && videoIn);
  auto format = videoIn->GetFormat();
  ASSERT_TRUE(format) << format.error().Message();
  EXPECT_EQ(format->biWidth, 176);  // the default mode, QCIF
  // Two bytes a pixel: 176 * 2 = 352 a line, 144 lines.
  EXPECT_EQ(format->biSizeImage, 352u * 144);

  // Only width and height are changed, so biSizeImage goes in as the old 50,688; the format read
  // back must have 640 * 240 = 153,600.
  BITMAPINFOHEADER cif = *format;
  cif.biWidth = 320;
  cif.biHeight = 240;
  ASSERT_TRUE(videoIn->SetFormat(cif));
  EXPECT_EQ(videoIn->GetFormat()->biSizeImage, 640u * 240);
  auto dest = videoIn->GetRect(false);
  ASSERT_TRUE(dest);
  EXPECT_EQ(dest->right, 320);
  EXPECT_EQ(dest->bottom, 240);
  EXPECT_EQ(videoIn->GetRect(false, VIDEO_CONFIGURE_MAX)->right, 1024);
  // Still 320 by 240, only moved 10 to the right, so it is the position that is refused and not
  // the size.
  auto refused = videoIn->SetRect(false, RECT{10, 0, 330, 240});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, DV_ERR_PARAM1);
  EXPECT_EQ(refused.error().Name(), "DV_ERR_PARAM1");
  EXPECT_EQ(videoIn->Caps()->dwFlags, VCAPS_CAN_SCALE);
  EXPECT_EQ(extIn->Caps()->dwFlags, 0u);
  EXPECT_TRUE(videoIn->Dialog(0, true));
  auto badFormat = extIn->GetFormat();
  ASSERT_FALSE(badFormat);
  EXPECT_EQ(badFormat.error().Message(), "DVM_FORMAT get: DV_ERR_NOTSUPPORTED (17)");
  EXPECT_EQ(videoIn->ErrorText(DV_ERR_PARAM1).error().code, DV_ERR_PARAM1);  // the module has no texts

  // videoIn is still open, and a second channel of its type is refused.
  auto second = driver_->Open(VIDEO_IN);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Name(), "DV_ERR_ALLOCATED");
}

TEST_F(RuntimeTest, ASingleFrameFillsTheBufferAndAShortOneIsRefused) {
  auto extIn = Open(VIDEO_EXTERNALIN);
  auto videoIn = Open(VIDEO_IN);
  ASSERT_TRUE(extIn && videoIn);
  display_.AnswerCommand(4, 1).Output(104, 999);
  // Exactly one frame of the default mode; the buffer refused below is a single byte shorter.
  auto buffer = vfw::FrameBuffer::Allocate(352 * 144);
  ASSERT_TRUE(buffer);
  ASSERT_TRUE(videoIn->Frame(**buffer));
  EXPECT_EQ((*buffer)->Frame().size(), 352u * 144);
  EXPECT_EQ((*buffer)->Header().dwFlags & VHDR_KEYFRAME, VHDR_KEYFRAME);
  auto frame = display_.LastCommand(4);
  ASSERT_TRUE(frame);
  // The engine command must carry the address of the caller's own buffer.
  EXPECT_EQ(frame->InU32(24), (*buffer)->Header().lpData);

  auto small = vfw::FrameBuffer::Allocate(352 * 144 - 1);
  auto refused = videoIn->Frame(**small);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Name(), "DV_ERR_SIZEFIELD");
  // The same buffer has just worked, so its size cannot be the reason for the refusal.
  EXPECT_FALSE(extIn->Frame(**buffer));  // only the video-in channel captures
}

TEST_F(RuntimeTest, AStreamIsPacedByFrameEventsThroughTheCompanion) {
  auto extIn = Open(VIDEO_EXTERNALIN);
  auto videoIn = Open(VIDEO_IN);
  ASSERT_TRUE(extIn && videoIn);
  // Declared before the stream, so that it outlives the callback that refers to it.
  std::vector<vfw::StreamEvent> seen;
  // About 33 ms a frame against events every 20 ms: the frames due near 33 and 67 wait for the
  // events at 40 and 80.
  auto stream = videoIn->InitStream(33367, [&](const vfw::StreamEvent& e) { seen.push_back(e); });
  ASSERT_TRUE(stream) << stream.error().Message();
  std::vector<std::unique_ptr<vfw::FrameBuffer>> buffers;
  for (int i = 0; i < 3; ++i) {
    buffers.push_back(std::move(vfw::FrameBuffer::Allocate(352 * 144).value()));
    ASSERT_TRUE((*stream)->AddBuffer(*buffers.back()));
  }
  // The first event lies one step ahead, so each EventAt makes exactly one event due, the first at
  // stream time 0.
  events_.Schedule(win16::ClockMicros() + 20'000, 20'000);
  ASSERT_TRUE((*stream)->Start());
  for (DWORD t = 0; t <= 100; t += 20) EventAt(t);  // frames at 0, 40, 80; then none left at 100
  EXPECT_FALSE(videoIn->Close());                   // refused while streaming
  ASSERT_TRUE((*stream)->Stop());

  std::vector<UINT> messages;
  for (const auto& e : seen) messages.push_back(e.message);
  EXPECT_EQ(messages, (std::vector<UINT>{MM_DRVM_OPEN, MM_DRVM_DATA, MM_DRVM_DATA, MM_DRVM_DATA, MM_DRVM_ERROR}));
  // seen[0] is the open message, so the data messages start at 1; buffers come back in the order
  // they were added.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(seen[1 + i].buffer, buffers[i].get());
  EXPECT_EQ(buffers[0]->Frame().size(), 352u * 144);
  auto report = (*stream)->GetError();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->error, DV_ERR_NO_BUFFERS);
  // Only the frame at 100 found no buffer; the events at 20, 60 had no frame due and do not count
  // as skipped.
  EXPECT_EQ(report->skipped, 1u);
  EXPECT_EQ((*stream)->GetPosition().value(), 100u);

  // One queued buffer is enough for Fini to refuse, even after Stop. Reset gives it back, and then
  // Fini succeeds.
  ASSERT_TRUE((*stream)->AddBuffer(*buffers[0]));
  EXPECT_EQ((*stream)->Fini().error().code, DV_ERR_STILLPLAYING);
  ASSERT_TRUE((*stream)->Reset());
  ASSERT_TRUE((*stream)->Fini());
  EXPECT_EQ(seen.back().message, MM_DRVM_CLOSE);
  // The message before the close is the buffer that Reset returned.
  EXPECT_EQ(seen[seen.size() - 2].buffer, buffers[0].get());
  EXPECT_TRUE(videoIn->Close());
}

}  // namespace
