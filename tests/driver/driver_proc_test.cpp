// DRIVERPROC: the driver messages it answers itself, and where it sends the rest.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "driver_fixture.h"
#include "win16/kernel/trace.h"

namespace {

using DriverProcTest = DriverTest;

TEST_F(DriverProcTest, FreshLoadLeavesEveryFieldZeroButTheInstanceHandle) {
  EXPECT_EQ(DriverState.ModuleInstance, instance_);
  std::vector<BYTE> expected(sizeof(DriverStateRecord));
  // The expected image is all zero bytes with the handle copied in at its own offset. Comparing
  // raw bytes covers the padding too, and a field added later is checked without a change here.
  std::memcpy(expected.data() + offsetof(DriverStateRecord, ModuleInstance), &instance_, sizeof instance_);
  EXPECT_EQ(StateBytes(), expected);
}

// Sets the three decoder shadows and two other fields to non-zero values, then runs the start-up
// code a second time. The shadows have to survive, while the instance handle is replaced by the
// new one and the other two fields return to zero.
TEST_F(DriverProcTest, ModuleStartKeepsTheDecoderShadowsAndClearsTheRest) {
  DriverState.DecoderIform = 0x58;
  DriverState.DecoderControl = 0x20;
  DriverState.DecoderAdc = 0x82;
  DriverState.OpenCount = 3;
  DriverState.StreamParams.hVideo = 9;
  ModuleStart(0x1234, 1024, "");
  EXPECT_EQ(DriverState.DecoderIform, 0x58);
  EXPECT_EQ(DriverState.DecoderControl, 0x20);
  EXPECT_EQ(DriverState.DecoderAdc, 0x82);
  EXPECT_EQ(DriverState.ModuleInstance, 0x1234);
  EXPECT_EQ(DriverState.OpenCount, 0);
  EXPECT_EQ(DriverState.StreamParams.hVideo, 0u);
}

TEST_F(DriverProcTest, DriverMessagesAnswerOne) {
  for (UINT msg :
       {DRV_LOAD, DRV_ENABLE, DRV_DISABLE, DRV_FREE, DRV_CONFIGURE, DRV_QUERYCONFIGURE, DRV_INSTALL, DRV_REMOVE}) {
    // The answer must not depend on the identifier: none, the value 1 that a bare open returns,
    // and a live record are all tried.
    for (DWORD id : {DWORD{0}, DWORD{1}, MakeInstance(VIDEO_IN)}) {
      EXPECT_EQ(Send(id, msg), 1) << "message " << msg << " id " << id;
    }
  }
}

TEST_F(DriverProcTest, VideoApiVersionIsFourForEveryIdentifier) {
  DWORD instance = MakeInstance(VIDEO_EXTERNALIN);
  // Also for an identifier that names no record: the version is asked before any instance exists.
  for (DWORD id : {DWORD{0}, DWORD{1}, instance, DWORD{0x00010000}}) {
    // Exactly the size of the answer, so the smallest block that can hold it has to be accepted;
    // the block of three bytes below is one short and has to be refused.
    win16::Block b = Client(4);
    EXPECT_EQ(Send(id, DVM_GETVIDEOAPIVER, static_cast<LPARAM>(b.base)), static_cast<LRESULT>(DV_ERR_OK));
    EXPECT_EQ(*As<DWORD>(b), VIDEOAPIVERSION);
  }
  win16::Block small = Client(3);
  struct Case {
    FARPTR pointer;
    const char* what;
  };
  const Case bad[] = {{kNullFarPtr, "null"}, {small.base, "too small"}, {MakeFarPtr(0x7FFF, 0), "no block"}};
  for (const Case& c : bad) {
    EXPECT_EQ(Send(0, DVM_GETVIDEOAPIVER, static_cast<LPARAM>(c.pointer)), static_cast<LRESULT>(DV_ERR_PARAM1))
        << c.what;
  }
}

// A 16-bit client may name any offset; the answers land there byte for byte.
TEST_F(DriverProcTest, DwordAnswersLandAtUnalignedOffsets) {
  ChannelInstance* instance = InstanceFromId(MakeInstance(VIDEO_IN));
  win16::Block b = Client(16);
  win16::Block parms = Client(sizeof(VIDEOCONFIGPARMS));
  // None of these offsets is a multiple of four. Offset 2 is aligned for a word but not for a
  // DWORD, and the others are odd.
  for (WORD offset : {1, 2, 3, 5}) {
    // The filler makes stray writes visible: at offset 1 the answer covers bytes 1 to 4, and bytes
    // 0 and 5 have to keep 0xEE.
    std::memset(b.host, 0xEE, b.size);
    EXPECT_EQ(Send(0, DVM_GETVIDEOAPIVER, static_cast<LPARAM>(b.base + offset)), static_cast<LRESULT>(DV_ERR_OK));
    DWORD version = 0;
    std::memcpy(&version, b.host + offset, 4);
    EXPECT_EQ(version, VIDEOAPIVERSION) << "offset " << offset;
    EXPECT_EQ(b.host[offset - 1], 0xEE);
    EXPECT_EQ(b.host[offset + 4], 0xEE);

    // The second answer takes another path: its pointer comes out of the client's parameter block,
    // and the message goes to the router directly. It too has to land unaligned.
    As<VIDEOCONFIGPARMS>(parms)->lpdwReturn = b.base + offset;
    EXPECT_EQ(RouteChannelMessage(instance, DVM_FORMAT, VIDEO_CONFIGURE_QUERYSIZE, static_cast<LPARAM>(parms.base)),
              DV_ERR_OK);
    DWORD size = 0;
    std::memcpy(&size, b.host + offset, 4);
    EXPECT_EQ(size, sizeof(BITMAPINFOHEADER)) << "offset " << offset;
  }
}

TEST_F(DriverProcTest, OpenWithoutParametersAnswersOneAndCreatesNothing) {
  std::size_t blocks = win16::LocalBlockCount();
  EXPECT_EQ(Send(0, DRV_OPEN, 0, 0), 1);
  // An unchanged block count shows that no channel record was allocated, so the 1 is a plain
  // success and not a handle. The closes with 1 and 0 then have to leave the open count alone.
  EXPECT_EQ(win16::LocalBlockCount(), blocks);
  EXPECT_EQ(Send(1, DRV_CLOSE), 1);
  EXPECT_EQ(Send(0, DRV_CLOSE), 1);
  EXPECT_EQ(DriverState.OpenCount, 0);
}

TEST_F(DriverProcTest, OpenOfAnotherTypeOrAnUnreadableBlockAnswersZeroAndLeavesDwError) {
  win16::Block b = Client(sizeof(VIDEO_OPEN_PARMS));
  auto* parms = As<VIDEO_OPEN_PARMS>(b);
  parms->dwSize = sizeof(VIDEO_OPEN_PARMS);
  parms->fccType = MakeFourCC('v', 'i', 'd', 'c');
  parms->dwFlags = VIDEO_IN;
  // A marker value: an open that is refused for its type must not write its error field.
  parms->dwError = 0xDEAD;
  EXPECT_EQ(Send(0, DRV_OPEN, 0, static_cast<LPARAM>(b.base)), 0);
  EXPECT_EQ(parms->dwError, 0xDEADu);
  // One byte less than the structure needs, so a check of the start address alone would not be
  // enough.
  win16::Block shortBlock = Client(sizeof(VIDEO_OPEN_PARMS) - 1);
  EXPECT_EQ(Send(0, DRV_OPEN, 0, static_cast<LPARAM>(shortBlock.base)), 0);
  EXPECT_EQ(Send(0, DRV_OPEN, 0, static_cast<LPARAM>(MakeFarPtr(0x7FFF, 0))), 0);
  EXPECT_EQ(DriverState.OpenCount, 0);
}

TEST_F(DriverProcTest, OtherMessagesGoToDefDriverProcWithoutAnInstanceAndToTheRouterWithOne) {
  std::vector<std::string> calls;
  // The sink collects a line for each traced platform call, which shows where a message went even
  // when the returned value alone would not.
  win16::StartTraceSink([&](const std::string& line) { calls.push_back(line); });
  EXPECT_EQ(Send(0, DRV_EXITSESSION), 0);
  EXPECT_EQ(Send(1, DRV_USER + 5), 0);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_NE(calls[0].find("\"call\":\"DefDriverProc\""), std::string::npos);
  calls.clear();
  DWORD instance = MakeInstance(VIDEO_IN);
  EXPECT_EQ(Send(instance, DRV_EXITSESSION), static_cast<LRESULT>(DV_ERR_NOTSUPPORTED));
  win16::StopTrace();
  // With a live record the message has to go to the router, so no collected line may mention the
  // default procedure.
  for (const std::string& line : calls) EXPECT_EQ(line.find("DefDriverProc"), std::string::npos) << line;
}

TEST_F(DriverProcTest, AnIdentifierThatNamesNoBlockOfTheDataSegmentIsRefused) {
  EXPECT_EQ(Send(0x00010000, DVM_UPDATE), static_cast<LRESULT>(DV_ERR_INVALHANDLE));
  EXPECT_EQ(Send(0xFFFF, DVM_UPDATE), static_cast<LRESULT>(DV_ERR_INVALHANDLE));
  // A close reports failure as 0, whereas the video message above answers with an error code for
  // the same identifier.
  EXPECT_EQ(Send(0x00010000, DRV_CLOSE), 0);
}

TEST_F(DriverProcTest, AnIdentifierWhoseLowWordNamesALiveRecordIsRefusedWhenItsHighWordIsNotZero) {
  DWORD instance = MakeInstance(VIDEO_IN);
  // Set by hand because the record was made without an open; a refused close that still counted
  // down would leave 0 here.
  DriverState.OpenCount = 1;
  for (DWORD high : {DWORD{0x00010000}, DWORD{0x80000000}, DWORD{0xFFFF0000}}) {
    // Cut to 16 bits, each of these identifiers would equal the live handle, so the whole 32-bit
    // value has to be checked before the record is looked up.
    DWORD id = high | instance;
    EXPECT_EQ(Send(id, DVM_UPDATE), static_cast<LRESULT>(DV_ERR_INVALHANDLE)) << std::hex << id;
    EXPECT_EQ(Send(id, DRV_CLOSE), 0) << std::hex << id;
  }
  EXPECT_EQ(DriverState.OpenCount, 1);
  // The counterpart: the same handle without a high word must get past that check.
  EXPECT_NE(Send(instance, DVM_UPDATE), static_cast<LRESULT>(DV_ERR_INVALHANDLE));
}

}  // namespace
