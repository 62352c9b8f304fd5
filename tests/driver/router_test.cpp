/*
 * Sends channel messages to three instances, one external-in, one video-in and one video-out, and
 * checks the answer that each gets. The fixture makes the instances afresh for each test.
 * Parameters travel in blocks of client memory: the message carries the block's far address, and
 * the test fills the block and reads results back through a host pointer to the same bytes.
 * Answers that differ by channel stand in tables, one row for each case.
 */
#include <cstring>
#include <string>
#include <vector>

// RouteChannelMessage: the channel messages the router answers itself.
#include "driver_fixture.h"
#include "win16/kernel/trace.h"

namespace {

class RouterTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    extIn_ = MakeInstance(VIDEO_EXTERNALIN);
    videoIn_ = MakeInstance(VIDEO_IN);
    // Stands for a channel the router refuses: its caps and dialog queries come back as
    // DV_ERR_NOTSUPPORTED.
    other_ = MakeInstance(VIDEO_OUT);
  }
  DWORD extIn_ = 0, videoIn_ = 0, other_ = 0;
};

TEST_F(RouterTest, ErrorTextIsNeverFound) {
  win16::Block parmsBlock = Client(sizeof(VIDEO_GETERRORTEXT_PARMS));
  win16::Block text = Client(64);
  auto* parms = As<VIDEO_GETERRORTEXT_PARMS>(parmsBlock);
  parms->lpText = text.base;
  parms->dwLength = 64;
  // The elements of the list must all have one type, so the bare number is written as a DWORD.
  for (DWORD error : {DV_ERR_OK, DV_ERR_NONSPECIFIC, DV_ERR_NOTSUPPORTED, DV_ERR_NO_BUFFERS, DWORD{0xFFFF}}) {
    parms->dwError = error;
    EXPECT_EQ(Send(videoIn_, DVM_GETERRORTEXT, static_cast<LPARAM>(parmsBlock.base)),
              static_cast<LRESULT>(DV_ERR_PARAM1));
    EXPECT_EQ(text.host[0], 0);
  }
  // The string is looked up in the module's own resources by the low words of the number and
  // the length.
  std::vector<std::string> calls;
  // The sink starts after the loop, so the trace holds the lookup of the one send below and
  // nothing from the five before it.
  win16::StartTraceSink([&](const std::string& line) { calls.push_back(line); });
  // Both numbers have bits set in their upper words that must be dropped: the length 0x00010040
  // has to reach LoadString as 64, and the error as 7.
  parms->dwError = 0x00090000 | DV_ERR_NOTDETECTED;
  parms->dwLength = 0x00010000 | 64;
  EXPECT_EQ(Send(videoIn_, DVM_GETERRORTEXT, static_cast<LPARAM>(parmsBlock.base)),
            static_cast<LRESULT>(DV_ERR_PARAM1));
  win16::StopTrace();
  ASSERT_EQ(calls.size(), 1u);
  for (const std::string& arg : {std::string("\"call\":\"LoadString\""), "\"instance\":" + std::to_string(instance_),
                                 std::string("\"id\":7,"), std::string("\"bufferSize\":64")}) {
    EXPECT_NE(calls[0].find(arg), std::string::npos) << arg << " in " << calls[0];
  }
  parms->lpText = kNullFarPtr;
  EXPECT_EQ(Send(extIn_, DVM_GETERRORTEXT, static_cast<LPARAM>(parmsBlock.base)), static_cast<LRESULT>(DV_ERR_PARAM1));
  // A null or unreadable parameter block is answered, not followed.
  EXPECT_EQ(Send(extIn_, DVM_GETERRORTEXT, 0), static_cast<LRESULT>(DV_ERR_PARAM1));
  EXPECT_EQ(Send(extIn_, DVM_GETERRORTEXT, static_cast<LPARAM>(MakeFarPtr(0x7FFF, 0))),
            static_cast<LRESULT>(DV_ERR_PARAM1));
}

TEST_F(RouterTest, ChannelCapsByChannel) {
  struct Case {
    DWORD id;
    DWORD answer;
    DWORD flags;
    DWORD mod;
  };
  const Case cases[] = {{extIn_, DV_ERR_OK, 0, 4},
                        {videoIn_, DV_ERR_OK, VCAPS_CAN_SCALE, 4},
                        {other_, DV_ERR_NOTSUPPORTED, 0, 0xEEEEEEEE}};
  for (const Case& c : cases) {
    win16::Block b = Client(sizeof(CHANNEL_CAPS));
    // The fill makes untouched fields visible: on the refused channel the eight moduli still read
    // 0xEEEEEEEE, while dwFlags is expected to be 0 even there.
    std::memset(b.host, 0xEE, sizeof(CHANNEL_CAPS));
    EXPECT_EQ(Send(c.id, DVM_GET_CHANNEL_CAPS, static_cast<LPARAM>(b.base), 0), static_cast<LRESULT>(c.answer));
    auto* caps = As<CHANNEL_CAPS>(b);
    EXPECT_EQ(caps->dwFlags, c.flags);
    for (DWORD v : {caps->dwSrcRectXMod, caps->dwSrcRectYMod, caps->dwSrcRectWidthMod, caps->dwSrcRectHeightMod,
                    caps->dwDstRectXMod, caps->dwDstRectYMod, caps->dwDstRectWidthMod, caps->dwDstRectHeightMod}) {
      EXPECT_EQ(v, c.mod);
    }
  }
  EXPECT_EQ(Send(videoIn_, DVM_GET_CHANNEL_CAPS, 0, 36), static_cast<LRESULT>(DV_ERR_PARAM1));
  // One byte too short to hold the structure, so it is refused with the same code as a null
  // address.
  win16::Block small = Client(sizeof(CHANNEL_CAPS) - 1);
  EXPECT_EQ(Send(videoIn_, DVM_GET_CHANNEL_CAPS, static_cast<LPARAM>(small.base), 36),
            static_cast<LRESULT>(DV_ERR_PARAM1));
}

TEST_F(RouterTest, SimpleMessagesByChannel) {
  struct Case {
    UINT msg;
    LPARAM lParam2;
    DWORD extIn, videoIn, other;
  };
  // The two DVM_DIALOG rows belong together: 0x0110 has 0x10 in its low byte and must get the same
  // three answers as the query above it.
  const Case cases[] = {
      {DVM_CONFIGURESTORAGE, 0, DV_ERR_OK, DV_ERR_OK, DV_ERR_OK},
      {DVM_UPDATE, 0, DV_ERR_NOTSUPPORTED, DV_ERR_NOTSUPPORTED, DV_ERR_NOTSUPPORTED},
      {DVM_DIALOG, static_cast<LPARAM>(VIDEO_DLG_QUERY), DV_ERR_OK, DV_ERR_OK, DV_ERR_NOTSUPPORTED},
      {DVM_DIALOG, 0x0110, DV_ERR_OK, DV_ERR_OK, DV_ERR_NOTSUPPORTED},  // only the low byte counts
      {0x4190, 0, DV_ERR_NOTSUPPORTED, DV_ERR_NOTSUPPORTED, DV_ERR_NOTSUPPORTED},
      {DRV_EXITSESSION, 0, DV_ERR_NOTSUPPORTED, DV_ERR_NOTSUPPORTED, DV_ERR_NOTSUPPORTED},
      {0x1006, 0, DV_ERR_NOTSUPPORTED, DV_ERR_NOTSUPPORTED, DV_ERR_NOTSUPPORTED},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Send(extIn_, c.msg, 0, c.lParam2), static_cast<LRESULT>(c.extIn)) << std::hex << c.msg;
    EXPECT_EQ(Send(videoIn_, c.msg, 0, c.lParam2), static_cast<LRESULT>(c.videoIn)) << std::hex << c.msg;
    EXPECT_EQ(Send(other_, c.msg, 0, c.lParam2), static_cast<LRESULT>(c.other)) << std::hex << c.msg;
  }
}

TEST_F(RouterTest, FrameOnTheExternalInChannelIsNotServed) {
  win16::Block hdr = Client(sizeof(VIDEOHDR));
  EXPECT_EQ(Send(extIn_, DVM_FRAME, static_cast<LPARAM>(hdr.base)), static_cast<LRESULT>(DV_ERR_NOTSUPPORTED));
  // A refused frame must not come back marked as done, so VHDR_DONE has to stay clear.
  EXPECT_EQ(As<VIDEOHDR>(hdr)->dwFlags, 0u);
}

}  // namespace
